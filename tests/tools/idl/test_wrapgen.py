"""The wrapper generator on the driver's real member table and interface listing: a
good table generates, and a table that breaks the counts or the slot order, or names
what does not exist, stops the build with a message saying what.

Run: python3 test_wrapgen.py LISTING.json MEMBERS.tsv (ctest runs it as tools_idl_wrapgen).
"""

import contextlib
import io
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "..", "tools", "idl")))

import wrapgen  # noqa: E402

LISTING = MEMBERS = None


class WrapgenTest(unittest.TestCase):
    def setUp(self):
        with open(MEMBERS, encoding="utf-8") as f:
            self.lines = f.read().split("\n")
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def run_with(self, lines):
        table = os.path.join(self.tmp.name, "members.tsv")
        with open(table, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        out = os.path.join(self.tmp.name, "wrappers.h")
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            rc = wrapgen.main([LISTING, table, "--out", out, "--coclass", "VelmoraTQ482X"])
        text = open(out, encoding="utf-8").read() if rc == 0 else ""
        return rc, err.getvalue(), text

    def line_of(self, interface, member):
        for i, line in enumerate(self.lines):
            cells = line.split("\t")
            if len(cells) > 2 and cells[0] == interface and cells[1] == member:
                return i
        raise AssertionError(f"{interface}.{member} not in the table")

    def test_the_real_table_generates(self):
        rc, err, text = self.run_with(self.lines)
        self.assertEqual(rc, 0, err)
        self.assertIn("struct __IIviRFSigGenRF : IIviRFSigGenRF {", text)
        self.assertIn('text::Format("SDT %.15g SEC", val)', text)
        # Inherited slots forward to the base interface's wrappers.
        self.assertIn("->__IIviDriver<T>::Initialize(ResourceName, IdQuery, Reset, OptionString)", text)
        self.assertEqual(text.count("inline constexpr MemberInfo k"), 529)

    def test_changed_counts_stop_the_build(self):
        cases = [
            ("IVelmoraTQ482XFrequencySweep", "put_DwellTime", 2, "M", "count kind:P: 349"),
            ("IVelmoraTQ482XFrequencySweep", "get_DwellTime", 4, "long", "count get:double: 59"),
        ]
        for interface, member, column, value, message in cases:
            with self.subTest(member=member):
                lines = list(self.lines)
                i = self.line_of(interface, member)
                cells = lines[i].split("\t")
                cells[column] = value
                lines[i] = "\t".join(cells)
                rc, err, _ = self.run_with(lines)
                self.assertEqual(rc, 1)
                self.assertIn(message, err)

    def test_slot_order_must_match_the_description(self):
        lines = list(self.lines)
        a = self.line_of("IVelmoraTQ482XCWFrequency", "ScanToNextHigherPreset")
        lines[a], lines[a + 1] = lines[a + 1], lines[a]
        rc, err, _ = self.run_with(lines)
        self.assertEqual(rc, 1)
        self.assertIn("IVelmoraTQ482XCWFrequency: member table order", err)

    def test_unknown_names_are_reported(self):
        lines = list(self.lines)
        i = self.line_of("IVelmoraTQ482XFrequencySweep", "put_DwellTime")
        cells = lines[i].split("\t")
        cells[6] = "tmpl:SDT %.15g SEC:Dwell"
        lines[i] = "\t".join(cells)
        rc, err, _ = self.run_with(lines)
        self.assertEqual(rc, 1)
        self.assertIn("unknown parameter 'Dwell'", err)


if __name__ == "__main__":
    LISTING, MEMBERS = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
