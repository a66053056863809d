"""The wrapper generator on the driver's real tables and interface listing: a good table
generates, each family header declares exactly its family's hooks, the QueryInterface
table follows the coclass, and a table that breaks the counts or the slot order, or
names what does not exist, stops the build with a message saying what.

Run: python3 test_wrapgen.py LISTING.json MEMBERS.tsv (ctest runs it as tools_idl_wrapgen).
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

import wrapgen  # noqa: E402

LISTING = MEMBERS = FAMILIES = SHARED = NOT_SUPPORTED = None


class WrapgenTest(unittest.TestCase):
    def setUp(self):
        with open(MEMBERS, encoding="utf-8") as f:
            self.lines = f.read().split("\n")
        self.tmp = tempfile.TemporaryDirectory()
        # The tests of hooks still to write need one; once every member is written they
        # take the software trigger as it was before its source wrote it.
        try:
            self.unwritten_member()
        except AssertionError:
            i = self.line_of("IIviRFSigGen", "SendSoftwareTrigger")
            cells = self.lines[i].split("\t")
            cells[8] = "-"
            self.lines[i] = "\t".join(cells)

    def tearDown(self):
        self.tmp.cleanup()

    def run_with(self, lines, families=None, shared=None, not_supported=None):
        table = os.path.join(self.tmp.name, "members.tsv")
        with open(table, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        families_path = FAMILIES
        if families is not None:
            families_path = os.path.join(self.tmp.name, "families.tsv")
            with open(families_path, "w", encoding="utf-8") as f:
                f.write("\n".join(families))
        shared_path = SHARED
        if shared is not None:
            shared_path = os.path.join(self.tmp.name, "shared.tsv")
            with open(shared_path, "w", encoding="utf-8") as f:
                f.write("\n".join(shared))
        not_supported_path = NOT_SUPPORTED
        if not_supported is not None:
            not_supported_path = os.path.join(self.tmp.name, "not_supported.tsv")
            with open(not_supported_path, "w", encoding="utf-8") as f:
                f.write("\n".join(not_supported))
        out = os.path.join(self.tmp.name, "out")
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            rc = wrapgen.main([LISTING, table, "--families", families_path, "--shared", shared_path,
                               "--not-supported", not_supported_path, "--out-dir", out,
                               "--coclass", "VelmoraTQ482X", "--object", "CObjectModelRootNode"])
        files = {}
        if rc == 0:
            for folder, _, names in os.walk(out):
                for name in names:
                    path = os.path.join(folder, name)
                    with open(path, encoding="utf-8") as f:
                        files[os.path.relpath(path, out)] = f.read()
        return rc, err.getvalue(), files

    def line_of(self, interface, member):
        for i, line in enumerate(self.lines):
            cells = line.split("\t")
            if len(cells) > 2 and cells[0] == interface and cells[1] == member:
                return i
        raise AssertionError(f"{interface}.{member} not in the table")

    def unwritten_member(self):
        """The line and hook of the first member whose own hook no source writes yet (not a
        sub-interface getter, nor bound to a shared or a not-supported hook): the tests that
        mark one written follow the table as the driver grows."""
        with open(NOT_SUPPORTED, encoding="utf-8") as f:
            answered = {line.split("\t")[0] for line in f.read().split("\n") if line and not line.startswith("#")}
        for i, line in enumerate(self.lines):
            cells = line.split("\t")
            if len(cells) < 9 or line.startswith("#") or cells[0] == "interface":
                continue
            hook = f"{cells[0]}_{cells[1]}"
            if cells[2] in ("P", "M") and cells[8] == "-" and cells[7] == hook and hook not in answered:
                return i, hook
        raise AssertionError("every member is written")

    def test_the_real_table_generates(self):
        rc, err, files = self.run_with(self.lines)
        self.assertEqual(rc, 0, err)
        header = files["driver/VelmoraTQ482X.forwarders.h"]
        inline = files["driver/VelmoraTQ482X.forwarders.inl"]
        self.assertIn("struct __IIviRFSigGenRF : IIviRFSigGenRF {", header)
        self.assertIn('text::Format("SDT %.15g SEC", val)', inline)
        # Inherited slots forward to the base interface's wrappers.
        self.assertIn("->__IIviDriver<T>::Initialize(ResourceName, IdQuery, Reset, OptionString)", inline)
        self.assertEqual(inline.count("inline constexpr MemberInfo k"), 529)
        # The forwarders are instantiated once, for the object.
        self.assertEqual(inline.count("template struct __"), 57)
        self.assertNotIn("template struct", header)

    def test_each_family_header_declares_exactly_its_familys_hooks(self):
        rc, err, files = self.run_with(self.lines)
        self.assertEqual(rc, 0, err)
        families = {}
        with open(FAMILIES, encoding="utf-8") as f:
            family_lines = f.read().split("\n")
        with open(SHARED, encoding="utf-8") as f:
            shared_lines = f.read().split("\n")
        for line in family_lines:
            cells = line.split("\t")
            if len(cells) == 2 and not line.startswith("#") and cells[0] != "interface":
                families[cells[0]] = cells[1]
        shared = {}
        for line in shared_lines:
            cells = line.split("\t")
            if len(cells) == 5 and not line.startswith("#") and cells[0] != "hook":
                shared[cells[0]] = cells[4]
        expected = {}
        for line in self.lines:
            cells = line.split("\t")
            if len(cells) > 2 and not line.startswith("#") and cells[0] != "interface":
                expected.setdefault(families[cells[0]], []).append(f"{cells[0]}_{cells[1]}")
        for hook, family in shared.items():
            expected.setdefault(family, []).insert(0, hook)
        declared_anywhere = []
        for family, hooks in expected.items():
            with self.subTest(family=family):
                text = files[f"driver/hooks/{family}.h"]
                declared = re.findall(r"virtual HRESULT (\w+)\(", text)
                self.assertEqual(sorted(declared), sorted(hooks))
                declared_anywhere += declared
        self.assertEqual(len(declared_anywhere), 529 + len(shared))
        # The hooks header includes every family, once.
        includes = re.findall(r'#include "driver/hooks/(.+)\.h"', files["driver/VelmoraTQ482X.hooks.h"])
        self.assertEqual(sorted(includes), sorted(expected))
        # A hook a family writes by hand gets no generated body; every other hook does.
        defaults = files["driver/VelmoraTQ482X.hook_defaults.cpp"]
        self.assertNotIn("VelmoraTQ482X::IIviDriver_Initialize(", defaults)
        self.assertIn(f"VelmoraTQ482X::{self.unwritten_member()[1]}(", defaults)

    def test_query_interface_table_follows_the_coclass(self):
        rc, err, files = self.run_with(self.lines)
        self.assertEqual(rc, 0, err)
        with open(LISTING, encoding="utf-8") as f:
            listing = json.load(f)
        coclass = next(c for c in listing["library"]["coclasses"] if c["name"] == "VelmoraTQ482X")
        names = [c["name"] for c in coclass["interfaces"]]
        inline = files["driver/VelmoraTQ482X.forwarders.inl"]
        table = inline[inline.index("DriverInterfaceMap()"):inline.index("DriverInterfaceSupportsErrorInfo")]
        rows = re.findall(r"com::Entry(?:For<O, (\w+)>\(\)|As<O, (\w+)>\((\w+)::iid\))", table)
        answered = [r[0] or r[2] for r in rows]
        self.assertEqual(answered, ["ISupportErrorInfo"] + names + ["IProvideClassInfo"])
        # The two interfaces another coclass interface extends are answered with its pointer.
        aliases = {r[2]: r[1] for r in rows if r[1]}
        self.assertEqual(aliases, {"IIviDriver": "IVelmoraTQ482X", "IIviComponentIdentity": "IIviDriverIdentity"})

    def test_progress_list_follows_the_impl_marks(self):
        def listed(files):
            defaults = files["driver/VelmoraTQ482X.hook_defaults.cpp"]
            return re.findall(r'^      "(\w+)",$', defaults, re.M)

        # Start from shared hooks that no source writes.
        with open(SHARED, encoding="utf-8") as f:
            unwritten = [line.replace("\tfamily\tinstrument/", "\t-\tinstrument/") for line in f.read().split("\n")]
        rc, err, files = self.run_with(self.lines, shared=unwritten)
        self.assertEqual(rc, 0, err)
        before = listed(files)
        self.assertIn("IVelmoraTQ482XMarker_put_Mode", before)  # bound to SendPreparedCommand
        self.assertNotIn("IIviDriver_Initialize", before)  # written by its family
        self.assertNotIn("IVelmoraTQ482X_get_Marker", before)  # a sub-interface getter
        # A member written by hand leaves the list and loses its generated body.
        lines = list(self.lines)
        i, hook = self.unwritten_member()
        cells = lines[i].split("\t")
        cells[8] = "family"
        lines[i] = "\t".join(cells)
        # A shared hook written by hand takes every member bound to it off the list.
        shared = [line.replace("\t-\tinstrument/", "\tfamily\tinstrument/") if line.startswith("SendPreparedCommand\t")
                  else line for line in unwritten]
        rc, err, files = self.run_with(lines, shared=shared)
        self.assertEqual(rc, 0, err)
        after = listed(files)
        self.assertIn(hook, before)
        self.assertNotIn(hook, after)
        self.assertNotIn("IVelmoraTQ482XMarker_put_Mode", after)
        bound = sum(1 for line in self.lines if line.split("\t")[7:8] == ["SendPreparedCommand"])
        self.assertEqual(len(before) - len(after), 1 + bound)
        defaults = files["driver/VelmoraTQ482X.hook_defaults.cpp"]
        self.assertNotIn("VelmoraTQ482X::SendPreparedCommand(", defaults)
        self.assertNotIn(f"VelmoraTQ482X::{hook}(", defaults)

    def read_not_supported(self):
        with open(NOT_SUPPORTED, encoding="utf-8") as f:
            return f.read().split("\n")

    def test_not_supported_rows_give_their_members_the_one_answer(self):
        rc, err, files = self.run_with(self.lines)
        self.assertEqual(rc, 0, err)
        defaults = files["driver/VelmoraTQ482X.hook_defaults.cpp"]
        # Members sharing a row report the same message and insert, each from its own hook.
        for iface in ("IIviRFSigGenArb", "IIviRFSigGenTDMA", "IIviRFSigGenCDMA"):
            self.assertIn(f"HRESULT VelmoraTQ482X::{iface}_put_TriggerSource(LONG) "
                          '{ return ReportNotSupported(25, "TriggerSource"); }', defaults)
        self.assertIn('VelmoraTQ482X::IIviRFSigGenArb_WriteWaveform(BSTR, SAFEARRAY**, SAFEARRAY**, VARIANT_BOOL) '
                      '{ return ReportNotSupported(24, "WriteWaveform"); }', defaults)
        self.assertIn('VelmoraTQ482X::IIviRFSigGenAM_get_NominalVoltage(double*) '
                      '{ return ReportNotSupported(25, "NominalVoltage"); }', defaults)
        # None of them is left to write, and no family declares a routine of its own for a row.
        listed = re.findall(r'^      "(\w+)",$', defaults, re.M)
        self.assertNotIn("IIviRFSigGenArb_WriteWaveform", listed)
        self.assertNotIn("IIviRFSigGenReferenceOscillator_put_Source", listed)
        rows = [line.split("\t")[0] for line in self.read_not_supported()[1:]
                if line and not line.startswith("#") and not line.startswith("hook\t")]
        declared = "\n".join(text for path, text in files.items() if path.startswith("driver/hooks/"))
        for hook in rows:
            if not hook.startswith("IIviRFSigGen"):
                self.assertNotIn(f" {hook}(", declared)

    def test_a_new_row_is_all_a_not_supported_member_needs(self):
        lines = list(self.lines)
        i = self.line_of("IIviRFSigGenRF", "put_Frequency")
        cells = lines[i].split("\t")
        cells[7] = "PropertyNotSupported_Frequency"
        cells[8] = "-"
        lines[i] = "\t".join(cells)
        rows = self.read_not_supported() + ["PropertyNotSupported_Frequency\t25\tFrequency"]
        rc, err, files = self.run_with(lines, not_supported=rows)
        self.assertEqual(rc, 0, err)
        defaults = files["driver/VelmoraTQ482X.hook_defaults.cpp"]
        self.assertIn('VelmoraTQ482X::IIviRFSigGenRF_put_Frequency(double) '
                      '{ return ReportNotSupported(25, "Frequency"); }', defaults)

    def test_not_supported_rows_that_do_not_fit_stop_the_build(self):
        rows = self.read_not_supported()

        def with_member(interface, member, hook, impl="-"):
            lines = list(self.lines)
            i = self.line_of(interface, member)
            cells = lines[i].split("\t")
            cells[7], cells[8] = hook, impl
            lines[i] = "\t".join(cells)
            return lines

        cases = [
            ("a method bound to a property row",
             with_member("IIviRFSigGenRF", "Configure", "PropertyNotSupported_Source"), rows,
             "names not-supported hook PropertyNotSupported_Source, which reports message 25"),
            ("an insert that is not the member's name",
             with_member("IIviRFSigGenRF", "put_Frequency", "PropertyNotSupported_Source"), rows,
             "whose insert 'Source' is not the member's name"),
            ("a family writing a not-supported member",
             with_member("IIviRFSigGenArb", "ClearAllWaveforms", "IIviRFSigGenArb_ClearAllWaveforms", "family"), rows,
             "is answered by the not-supported table; its impl must be '-'"),
            ("a row no member names", self.lines, rows + ["PropertyNotSupported_Nothing\t25\tNothing"],
             "no member names hook PropertyNotSupported_Nothing"),
            ("a message other than 24 or 25", self.lines, rows + ["PropertyNotSupported_Nothing\t26\tNothing"],
             "message '26' is neither 24 (method) nor 25 (property)"),
        ]
        for name, lines, table, message in cases:
            with self.subTest(name):
                rc, err, _ = self.run_with(lines, not_supported=table)
                self.assertEqual(rc, 1)
                self.assertIn(message, err)

    def test_table_driven_setters_check_their_value_before_the_hook(self):
        rc, err, files = self.run_with(self.lines)
        self.assertEqual(rc, 0, err)
        inline = files["driver/VelmoraTQ482X.forwarders.inl"]
        checks = re.findall(r"f\.CheckEnumCommand\(vltq::EnumTable::(\w+), static_cast<int32_t>\((\w+)\), \"(\w+)\"\)",
                            inline)
        enum_rows = [line for line in self.lines if line.split("\t")[6:7] and line.split("\t")[6].startswith("enum:")]
        self.assertEqual(len(checks), len(enum_rows))
        self.assertEqual(len(checks), 18)
        self.assertIn(("TriggerModeCommandTable", "val", "val"), checks)
        self.assertIn(("FrequencyParameterCommandTable", "FrequencyParameter", "FrequencyParameter"), checks)
        # The check comes after the simulated store and before the prepared command.
        body = inline[inline.index("HRESULT __IVelmoraTQ482XTrigger<T>::put_Mode("):]
        body = body[:body.index("catch")]
        self.assertLess(body.index("f.SimulatedPut"), body.index("f.CheckEnumCommand"))
        self.assertLess(body.index("f.CheckEnumCommand"), body.index("f.CallHook"))
        # Other command forms get no check.
        body = inline[inline.index("HRESULT __IVelmoraTQ482XSystem<T>::get_HighEndFrequency("):]
        self.assertNotIn("CheckEnumCommand", body[:body.index("catch")])

    def test_every_interface_needs_a_family(self):
        with open(FAMILIES, encoding="utf-8") as f:
            families = [line for line in f.read().split("\n") if not line.startswith("IVelmoraTQ482XMarker\t")]
        rc, err, _ = self.run_with(self.lines, families)
        self.assertEqual(rc, 1)
        self.assertIn("interface IVelmoraTQ482XMarker has no family", err)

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
    FAMILIES = os.path.join(os.path.dirname(MEMBERS), "VelmoraTQ482X.families.tsv")
    SHARED = os.path.join(os.path.dirname(MEMBERS), "VelmoraTQ482X.shared_hooks.tsv")
    NOT_SUPPORTED = os.path.join(os.path.dirname(MEMBERS), "VelmoraTQ482X.not_supported.tsv")
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
