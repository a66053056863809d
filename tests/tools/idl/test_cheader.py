"""The C header's generator on the driver's real attribute table, header and interface
listing: the header in the tree is up to date and every constant it defines gets its
static_assert; a stale part fails the check and --update mends it; a row that disagrees
with the listing, and two values that would share a name, stop the build with a message
saying what.

Run: python3 test_cheader.py LISTING.json ATTRIBUTES.cpp HEADER.h (ctest runs it as
tools_idl_cheader).
"""

import contextlib
import io
import json
import os
import re
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "..", "tools", "idl")))

import cheader  # noqa: E402

LISTING = ATTRIBUTES = HEADER = None


class CheaderTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        with open(ATTRIBUTES, encoding="utf-8") as f:
            self.table = f.read()
        with open(HEADER, encoding="utf-8") as f:
            self.header = f.read()
        with open(LISTING, encoding="utf-8") as f:
            self.listing = json.load(f)

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, text):
        path = os.path.join(self.tmp.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text if isinstance(text, str) else json.dumps(text))
        return path

    def run_with(self, *mode, table=None, header=None, listing=None):
        args = [self.write("listing.json", listing if listing is not None else self.listing),
                self.write("attributes.cpp", table if table is not None else self.table),
                self.write("vltq482x.h", header if header is not None else self.header),
                *mode, "--asserts", os.path.join(self.tmp.name, "check.cpp")]
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            rc = cheader.main(args)
        return rc, err.getvalue()

    def read(self, name):
        with open(os.path.join(self.tmp.name, name), encoding="utf-8") as f:
            return f.read()

    def test_the_tree_is_current_and_every_constant_is_asserted(self):
        rc, err = self.run_with("--check")
        self.assertEqual(rc, 0, err)
        defined = set(re.findall(r"^#define (VLTQ482X_VAL_\w+) ", self.header, re.M))
        asserted = set(re.findall(r"static_assert\((VLTQ482X_VAL_\w+) ==", self.read("check.cpp")))
        self.assertGreater(len(defined), 200)
        self.assertEqual(defined, asserted)
        for line in ("#define VLTQ482X_ATTR_SWEEP_MODE 1250201 /* ViInt32, RW */",
                     "#define VLTQ482X_ATTR_FREQUENCY_SWEEP_MODE 1150010 /* ViInt32, W */",
                     "#define VLTQ482X_ATTR_SPECIFIC_DRIVER_PREFIX 1050302 /* ViString, R */",
                     "#define VLTQ482X_VAL_AM_SCALING_LOGARITHMIC 1",
                     "#define VLTQ482X_VAL_SWEEP_MODE_FREQUENCY_STEP 3",
                     "#define VLTQ482X_VAL_SWEEP_RANGE_F1_F2 1",
                     "#define VLTQ482X_VAL_INPUT_IMPEDANCE_50 1",
                     "#define VLTQ482X_VAL_SQUARE_WAVE_PRESET_1_KHZ 2"):
            self.assertIn(line + "\n", self.header)
        self.assertNotIn("VLTQ482X_VAL_E_VELMORATQ482X", self.header, "error codes are no argument")

    def test_a_stale_part_fails_the_check_and_update_mends_it(self):
        for old, new in (("#define VLTQ482X_VAL_SWEEP_MODE_LIST 5\n", "#define VLTQ482X_VAL_SWEEP_MODE_LIST 6\n"),
                         ("#define VLTQ482X_VAL_SWEEP_MODE_LIST 5\n", ""),
                         ("1250201 /* ViInt32, RW */", "1250201 /* ViInt32, R */")):
            with self.subTest(new=new):
                stale = self.header.replace(old, new)
                self.assertNotEqual(stale, self.header)
                rc, err = self.run_with("--check", header=stale)
                self.assertEqual(rc, 1)
                self.assertIn("out of date", err)
                rc, err = self.run_with("--update", header=stale)
                self.assertEqual((rc, self.read("vltq482x.h")), (0, self.header), err)

    def test_rows_that_disagree_with_the_listing_stop_the_build(self):
        cases = [
            ("ATTR_RW(ViInt32, IIviRFSigGenSweep, Mode, SWEEP_MODE, 1250201)",
             "ATTR_RW(ViInt32, IIviRFSigGenSweep, Moda, SWEEP_MODE, 1250201)", "has no property Moda"),
            ("ATTR_W(ViInt32, IVelmoraTQ482XFrequencySweep, Mode, FREQUENCY_SWEEP_MODE, 1150010)",
             "ATTR_RW(ViInt32, IVelmoraTQ482XFrequencySweep, Mode, FREQUENCY_SWEEP_MODE, 1150010)",
             "is W in the listing, the row says RW"),
            ("ATTR_RW(ViInt32, IIviRFSigGenAM, Scaling, AM_SCALING, 1250013)",
             "ATTR_RW(ViReal64, IIviRFSigGenAM, Scaling, AM_SCALING, 1250013)", "the row's type is ViReal64"),
            ("ATTR_RW(ViInt32, IIviRFSigGenAM, Scaling, AM_SCALING, 1250013)",
             "ATTR_RW(ViInt32, IIviRFSigGenAM, Scaling AM_SCALING, 1250013)", "not an attribute row"),
        ]
        for old, new, message in cases:
            with self.subTest(message=message):
                self.assertIn(old, self.table)
                rc, err = self.run_with("--check", table=self.table.replace(old, new))
                self.assertEqual(rc, 1)
                self.assertIn(message, err)

    def test_two_values_of_one_name_stop_the_build(self):
        for lib in [self.listing["library"]] + self.listing["imports"]:
            for e in lib["enums"]:
                if e["name"] == "IviRFSigGenAMScalingEnum":
                    e["values"][1]["name"] = "IviRFSigGenAMScalingLinear"
        rc, err = self.run_with("--check", listing=self.listing)
        self.assertEqual(rc, 1)
        self.assertIn("both give VLTQ482X_VAL_AM_SCALING_LINEAR", err)


if __name__ == "__main__":
    LISTING, ATTRIBUTES, HEADER = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1])
