"""The C header's generator on the driver's real tables, header, exports and interface
listing: the header in the tree is up to date and every constant and status it defines
gets its static_assert; a stale part fails the check and --update mends it; a row that
disagrees with the listing, two values that would share a name, a stem that would stand
for two enumerations and a status table that names a status twice or not at all stop
the build with a message saying what.

Run: python3 test_cheader.py LISTING.json ATTRIBUTES.cpp HEADER.h STATUS.h EXPORTS.cpp...
(ctest runs it as tools_idl_cheader).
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

LISTING = ATTRIBUTES = HEADER = STATUSES = None
EXPORTS = []


class CheaderTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        with open(ATTRIBUTES, encoding="utf-8") as f:
            self.table = f.read()
        with open(HEADER, encoding="utf-8") as f:
            self.header = f.read()
        with open(LISTING, encoding="utf-8") as f:
            self.listing = json.load(f)
        with open(STATUSES, encoding="utf-8") as f:
            self.statuses = f.read()

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, text):
        path = os.path.join(self.tmp.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text if isinstance(text, str) else json.dumps(text))
        return path

    def run_with(self, *mode, table=None, header=None, listing=None, statuses=None):
        args = [self.write("listing.json", listing if listing is not None else self.listing),
                self.write("attributes.cpp", table if table is not None else self.table),
                self.write("vltq482x.h", header if header is not None else self.header),
                "--statuses", self.write("status.h", statuses if statuses is not None else self.statuses),
                "--exports", *EXPORTS,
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
        check = self.read("check.cpp")
        for kind, least in (("VAL", 200), ("ERROR", 50), ("WARN", 5)):
            with self.subTest(kind=kind):
                defined = set(re.findall(rf"^#define (VLTQ482X_{kind}_\w+) ", self.header, re.M))
                asserted = set(re.findall(rf"static_assert\((VLTQ482X_{kind}_\w+) ==", check))
                self.assertGreaterEqual(len(defined), least)
                self.assertEqual(defined, asserted)
        for line in ("#define VLTQ482X_ATTR_SWEEP_MODE 1250201 /* ViInt32, RW */",
                     "#define VLTQ482X_ATTR_FREQUENCY_SWEEP_MODE 1150010 /* ViInt32, W */",
                     "#define VLTQ482X_ATTR_SPECIFIC_DRIVER_PREFIX 1050302 /* ViString, R */",
                     # After the one attribute that takes them.
                     "#define VLTQ482X_VAL_AM_SCALING_LOGARITHMIC 1",
                     "#define VLTQ482X_VAL_SWEEP_MODE_FREQUENCY_STEP 3",
                     "#define VLTQ482X_VAL_FREQUENCY_SWEEP_MODE_MANUAL 3",
                     "#define VLTQ482X_VAL_FREQUENCY_SWEEP_SPACING_LINEAR 1",
                     "#define VLTQ482X_VAL_FREQUENCY_SWEEP_RANGE_F1_F2 1",
                     "#define VLTQ482X_VAL_MODULATE_PULSE_SQUARE_WAVE_PRESET_1_KHZ 2",
                     # Several attributes or only functions: the enumeration's own stem.
                     "#define VLTQ482X_VAL_INPUT_IMPEDANCE_50 1",
                     "#define VLTQ482X_VAL_FUNCTION_SHAPE_SINE 1",
                     "#define VLTQ482X_VAL_FREQUENCY_F0 1",
                     "/* IviRFSigGenSweepModeEnum: VLTQ482X_ATTR_SWEEP_MODE, vltq482x_ConfigureSweep. */",
                     "/* VelmoraTQ482XMemoryLocationEnum: vltq482x_SaveCurrentSetup, vltq482x_RecallSetup. */",
                     # Statuses: errors and warnings, the attribute checks' too.
                     "#define VLTQ482X_ERROR_NULL_POINTER ((ViStatus)(VI_ERROR + 0x3FFA0058))",
                     "#define VLTQ482X_ERROR_CANNOT_RECOVER ((ViStatus)(VI_ERROR + 0x3FFA0000))",
                     "#define VLTQ482X_ERROR_VALUE_NOT_SET ((ViStatus)(VI_ERROR + 0x3FFA400A))",
                     "#define VLTQ482X_ERROR_INVALID_ATTRIBUTE ((ViStatus)(VI_ERROR + 0x3FFA000C))",
                     "/* Incorrect %1 for attribute of this type. */",
                     "#define VLTQ482X_WARN_NSUP_ID_QUERY ((ViStatus)0x3FFA0065)"):
            self.assertIn(line + "\n", self.header)
        # An enumeration no C attribute or function takes has no constants: the pulse
        # polarity's would read as VLTQ482X_ATTR_PULSE_MODULATION_EXTERNAL_POLARITY's.
        for gone in ("VLTQ482X_VAL_SWEEP_MODE_MANUAL", "VLTQ482X_VAL_SPACING_", "VLTQ482X_VAL_E_VELMORATQ482X",
                     "VLTQ482X_VAL_PULSE_POLARITY_", "VelmoraTQ482XPulsePolarityEnum"):
            self.assertNotIn(gone, self.header)
        self.assertEqual(re.findall(r"^/\* \w+Enum\. \*/$", self.header, re.M), [])
        self.assertIn('static_assert(VLTQ482X_ERROR_NULL_POINTER == RowNamed("NULL_POINTER"),', check)
        self.assertIn("static_assert(VLTQ482X_ERROR_INVALID_ATTRIBUTE == vltq::cinterface::kInvalidAttribute.status,",
                      check)

    def test_a_stale_part_fails_the_check_and_update_mends_it(self):
        for old, new in (("#define VLTQ482X_VAL_SWEEP_MODE_LIST 5\n", "#define VLTQ482X_VAL_SWEEP_MODE_LIST 6\n"),
                         ("#define VLTQ482X_VAL_SWEEP_MODE_LIST 5\n", ""),
                         ("1250201 /* ViInt32, RW */", "1250201 /* ViInt32, R */"),
                         ("#define VLTQ482X_ERROR_IO ((ViStatus)(VI_ERROR + 0x3FFA4005))\n", ""),
                         ("/* IO error: %1. */", "/* IO error. */")):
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
        self.enum("IviRFSigGenSweepTriggerSourceEnum")["values"][2]["name"] = "IviRFSigGenSweepTriggerSourceImmediate"
        rc, err = self.run_with("--check", listing=self.listing)
        self.assertEqual(rc, 1)
        self.assertIn("both give VLTQ482X_VAL_SWEEP_TRIGGER_SOURCE_IMMEDIATE", err)

    def enum(self, name):
        return next(e for lib in [self.listing["library"]] + self.listing["imports"] for e in lib["enums"]
                    if e["name"] == name)

    # The fault this rule keeps out: VLTQ482X_ATTR_SWEEP_MODE written with a value of the
    # instrument's own frequency sweep mode, both once named VLTQ482X_VAL_SWEEP_MODE_*.
    def test_a_stem_for_two_enumerations_stops_the_build(self):
        frequency_mode = "    ATTR_W(ViInt32, IVelmoraTQ482XFrequencySweep, Mode, FREQUENCY_SWEEP_MODE, 1150010),\n"
        second_row = frequency_mode.replace("FREQUENCY_SWEEP_MODE, 1150010", "FREQUENCY_SWEEP_MODE_TWO, 1150999")
        class_mode = "    ATTR_RW(ViInt32, IIviRFSigGenSweep, Mode, SWEEP_MODE, 1250201),\n"
        cases = [
            # Two attributes take the instrument's mode, which then keeps its own stem,
            # SWEEP_MODE: the name of the class attribute that takes other values.
            (self.table.replace(frequency_mode, frequency_mode + second_row),
             "VelmoraTQ482XSweepModeEnum as VLTQ482X_VAL_SWEEP_MODE_* would read as the values of "
             "VLTQ482X_ATTR_SWEEP_MODE, which takes IviRFSigGenSweepModeEnum"),
            # Without the class attribute, the class mode (only ConfigureSweep takes it)
            # keeps its own stem too: the same one.
            (self.table.replace(frequency_mode, frequency_mode + second_row).replace(class_mode, ""),
             "IviRFSigGenSweepModeEnum and VelmoraTQ482XSweepModeEnum would both be VLTQ482X_VAL_SWEEP_MODE_*"),
        ]
        for table, message in cases:
            with self.subTest(message=message):
                self.assertNotEqual(table, self.table)
                rc, err = self.run_with("--check", table=table)
                self.assertEqual((rc, message in err), (1, True), err)

    def test_a_value_with_no_name_beside_the_stem_stops_the_build(self):
        self.enum("VelmoraTQ482XPMModeEnum")["values"][0]["name"] = "VelmoraTQ482XPMMode"
        rc, err = self.run_with("--check", listing=self.listing)
        self.assertEqual(rc, 1)
        self.assertIn("VelmoraTQ482XPMModeEnum: its values share no stem beside their own names", err)

    def test_statuses_named_twice_or_not_at_all_stop_the_build(self):
        io = '{H(0x80044214), S(0xBFFA4005), "IO", "IO error: %1."},'
        cases = [
            (io.replace('"IO"', '""'), "the status 0xBFFA4005 has no name"),
            (io.replace('"IO"', '"IO_TIMEOUT"'), "VLTQ482X_ERROR_IO_TIMEOUT stands for 0xBFFA4006 and 0xBFFA4005"),
            (io.replace("S(0xBFFA4005)", "S(0xBFFA4006)"), "0xBFFA4006 is named both VLTQ482X_ERROR_IO_TIMEOUT and "
                                                           "VLTQ482X_ERROR_IO"),
            (io.replace('"IO", ', '"IO" '), "1 rows of kStatusRows not understood"),
        ]
        self.assertIn(io, self.statuses)
        for row, message in cases:
            with self.subTest(message=message):
                rc, err = self.run_with("--check", statuses=self.statuses.replace(io, row))
                self.assertEqual(rc, 1)
                self.assertIn(message, err)
        check = 'kAttributeNotWritable{S(0xBFFA000D), "ATTRIBUTE_NOT_WRITABLE",'
        self.assertIn(check, self.statuses)
        rc, err = self.run_with("--check", statuses=self.statuses.replace(check, check.replace("0xBFFA000D", "0xBFFA000C")))
        self.assertEqual(rc, 1)
        self.assertIn("0xBFFA000C is named both VLTQ482X_ERROR_INVALID_ATTRIBUTE and "
                      "VLTQ482X_ERROR_ATTRIBUTE_NOT_WRITABLE", err)


if __name__ == "__main__":
    LISTING, ATTRIBUTES, HEADER, STATUSES = sys.argv[1:5]
    EXPORTS = sys.argv[5:]
    unittest.main(argv=sys.argv[:1])
