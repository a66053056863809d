"""The interface compiler on small descriptions: what good ones produce, and that bad
ones stop with the file, the line and what is wrong.

Run: python3 test_idlc.py (ctest runs it as tools_idl_compiler).
"""

import contextlib
import io
import json
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
IDLC = os.path.normpath(os.path.join(HERE, "..", "..", "..", "tools", "idl", "idlc.py"))
sys.path.insert(0, os.path.dirname(IDLC))

import idlc  # noqa: E402

LIBID = "11111111-2222-3333-4444-555555555555"


def library(body, name="L", attrs=None, imports=('stdole2.tlb',)):
    attrs = attrs or f"uuid({LIBID}), version(1.2), helpstring(\"Test library\")"
    lines = [f"[{attrs}]", f"library {name}", "{"]
    lines += [f'    importlib("{i}");' for i in imports]
    lines.append(textwrap.dedent(body).strip("\n"))
    lines.append("};")
    return "\n".join(lines) + "\n"


# An interface used by most cases; `members` is pasted into its body.
def interface(members, name="IThing", uuid="AAAAAAAA-0000-0000-0000-000000000001", base="IUnknown", extra=""):
    return (f"[object, uuid({uuid}), oleautomation{extra}]\n"
            f"interface {name} : {base}\n{{\n{textwrap.dedent(members).strip(chr(10))}\n}};\n")


class Workspace:
    """A temporary folder with description files; compiles one of them in-process."""

    def __init__(self, files):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        for name, text in files.items():
            path = os.path.join(self.root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)

    def path(self, name):
        return os.path.join(self.root, name)

    def compile(self, main, *extra):
        out = self.path("out")
        stem = os.path.splitext(main)[0]
        args = [self.path(main), "-I", self.path("inc"),
                "--header", f"{out}/idl/{stem}.h", "--typedata", f"{out}/{stem}.xml",
                "--listing", f"{out}/{stem}.json", "--embed", f"{out}/{stem}.cpp", *extra]
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            rc = idlc.main(args)
        return rc, err.getvalue()

    def read(self, name):
        with open(self.path(os.path.join("out", name)), encoding="utf-8") as f:
            return f.read()

    def close(self):
        self.dir.cleanup()


def marked_line(text):
    """Line number of the line carrying the marker //!"""
    for n, line in enumerate(text.splitlines(), 1):
        if "//!" in line:
            return n
    raise AssertionError("no //! marker")


GOOD = library("""
    typedef [public, v1_enum, helpstring("Errors."), custom(8AFCDA7F-33B7-3120-86A8-754D2C0C0578, "library_block")]
    enum ErrorEnum {
        E_FIRST = 0x80044210,
        E_SECOND = 0x80044001,
        E_THIRD = -5,
        E_NEXT
    } ErrorEnum;

    typedef [public, v1_enum] enum ModeEnum { ModeA = 1, ModeB } ModeEnum;

    interface IChild;

    [object, uuid(AAAAAAAA-0000-0000-0000-000000000002), oleautomation, helpstring("Parent."),
     custom(8AFCDA7F-33B7-3120-86A8-754D2C0C0578, "library_block"), pointer_default(unique)]
    interface IParent : IUnknown
    {
        [propget, id(0x60010000), helpstring("Child.")] HRESULT Child([out, retval] IChild** val);
        [propget, id(0x60010001)] HRESULT Frequency([out, retval] double* val);
        [propput, id(0x60010001)] HRESULT Frequency([in] double);
        [id(0x60010002), helpstring("Configure it.")]
        HRESULT Configure([in] ModeEnum Mode, [in] double Frequency, [in, out] SAFEARRAY(double)* Data,
                          [in, optional, defaultvalue(-1)] long Count, [out, retval] VARIANT_BOOL* val);
        [id(0x60010003)] HRESULT Names([in] BSTR Filter, [out] SAFEARRAY(BSTR)* Names, [out] unsigned char* Status);
    };

    [object, uuid(AAAAAAAA-0000-0000-0000-000000000003), oleautomation]
    interface IChild : IParent
    {
        [id(0x60020000)] HRESULT Reset();
        [propget, id(0x60020001)] HRESULT Value([in] long Index, [out, retval] short* val);
    };

    [uuid(AAAAAAAA-0000-0000-0000-000000000009), version(1.0), helpstring("Thing class")]
    coclass Thing
    {
        [default] interface IChild;
        interface IParent;
    };
""")


class GoodDescriptions(unittest.TestCase):
    def setUp(self):
        self.ws = Workspace({"Good.idl": GOOD})
        rc, err = self.ws.compile("Good.idl")
        self.assertEqual((rc, err), (0, ""))

    def tearDown(self):
        self.ws.close()

    def test_header_declares_enums_interfaces_and_identifiers(self):
        h = self.ws.read("idl/Good.h")
        for expected in [
            'inline constexpr GUID LIBID_L = com::MakeGuid("11111111-2222-3333-4444-555555555555");',
            "enum ErrorEnum : int32_t {",
            "  E_FIRST = static_cast<int32_t>(0x80044210u),",
            "  E_THIRD = -5,",
            "  E_NEXT = -4,",
            "  ModeB = 2,",
            "struct IChild : IParent {",
            'static constexpr IID iid = com::MakeGuid("AAAAAAAA-0000-0000-0000-000000000003");',
            "inline constexpr IID IID_IParent = IParent::iid;",
            "virtual HRESULT get_Child(IChild** val) = 0;",
            "virtual HRESULT put_Frequency(double val) = 0;",
            "virtual HRESULT Configure(ModeEnum Mode, double Frequency, SAFEARRAY** Data, LONG Count, VARIANT_BOOL* val) = 0;",
            "virtual HRESULT Names(BSTR Filter, SAFEARRAY** Names, BYTE* Status) = 0;",
            "virtual HRESULT get_Value(LONG Index, SHORT* val) = 0;",
            'inline constexpr CLSID CLSID_Thing = com::MakeGuid("AAAAAAAA-0000-0000-0000-000000000009");',
        ]:
            self.assertIn(expected, h)
        # The slot tables stand beside the header, for the slot-order checks alone.
        self.assertNotIn("idl::Slots", h)
        slots = self.ws.read("idl/Good.slots.h")
        self.assertIn('#include "idl/Good.h"', slots)
        self.assertIn("static constexpr std::size_t kFirst = 8;", slots)
        # Slots in declaration order, accessors apart.
        self.assertLess(h.index("get_Frequency(double* val)"), h.index("put_Frequency(double val)"))
        self.assertLess(h.index("put_Frequency(double val)"), h.index("HRESULT Configure("))
        # The base is declared before the interface that derives from it.
        self.assertLess(h.index("struct IParent : IUnknown {"), h.index("struct IChild : IParent {"))

    def test_type_data_describes_every_type_in_order(self):
        doc = ET.fromstring(self.ws.read("Good.xml"))
        libs = doc.findall("library")
        self.assertEqual([lib.get("name") for lib in libs], ["L", "stdole"])
        lib = libs[0]
        self.assertEqual((lib.get("major"), lib.get("minor")), ("1", "2"))
        self.assertEqual([t.get("name") for t in lib if t.tag in ("enum", "interface", "coclass")],
                         ["ErrorEnum", "ModeEnum", "IParent", "IChild", "Thing"])
        errors = lib.find("enum[@name='ErrorEnum']")
        self.assertEqual([c.get("value") for c in errors.findall("const")],
                         [str(0x80044210 - (1 << 32)), str(0x80044001 - (1 << 32)), "-5", "-4"])
        self.assertEqual(errors.find("custom").get("value"), "library_block")
        funcs = lib.find("interface[@name='IParent']").findall("func")
        self.assertEqual([(f.get("name"), f.get("invkind"), int(f.get("memid")) & 0xFFFFFFFF) for f in funcs],
                         [("Child", "2", 0x60010000), ("Frequency", "2", 0x60010001), ("Frequency", "4", 0x60010001),
                          ("Configure", "1", 0x60010002), ("Names", "1", 0x60010003)])
        configure = [(p.get("name"), p.get("type"), p.get("flags")) for p in funcs[3].findall("param")]
        self.assertEqual(configure, [("Mode", "user:ModeEnum", "1"), ("Frequency", "r8", "1"),
                                     ("Data", "ptr(safearray(r8))", "3"), ("Count", "i4", str(1 | 0x10 | 0x20)),
                                     ("val", "ptr(bool)", "10")])
        self.assertEqual(funcs[0].find("param").get("type"), "ptr(ptr(user:IChild))")
        self.assertIsNone(funcs[2].find("param").get("name"))  # the put value stays unnamed
        impls = lib.find("coclass").findall("impl")
        self.assertEqual([(i.get("ref"), i.get("flags")) for i in impls], [("IChild", "1"), ("IParent", "0")])
        self.assertEqual(lib.find("interface[@name='IChild']").get("vtable"), "10")

    def test_listing_keeps_every_member_detail(self):
        doc = json.loads(self.ws.read("Good.json"))
        lib = doc["library"]
        self.assertEqual(lib["typeinfos"], ["ErrorEnum", "ModeEnum", "IParent", "IChild", "Thing"])
        parent = lib["interfaces"][0]
        self.assertEqual([m["cxx_name"] for m in parent["members"]],
                         ["get_Child", "get_Frequency", "put_Frequency", "Configure", "Names"])
        count = parent["members"][3]["params"][3]
        self.assertEqual((count["name"], count["optional"], count["defaultvalue"], count["direction"]),
                         ("Count", True, "-1", "in"))
        self.assertEqual(parent["members"][3]["id_hex"], "0x60010002")
        self.assertEqual(lib["coclasses"][0]["interfaces"][0], {"name": "IChild", "default": True, "source": False,
                                                                "library": "L"})

    def test_embedded_source_exports_the_type_data(self):
        cpp = self.ws.read("Good.cpp")
        self.assertIn('extern "C"', cpp)
        self.assertIn("vltq_typelib_resource(uint32_t id, size_t* size)", cpp)
        self.assertIn('\\"IParent\\"', cpp)


class Imports(unittest.TestCase):
    BASE = library(interface("[id(1)] HRESULT Ping();", name="IBase"),
                   name="BaseLib", attrs="uuid(BBBBBBBB-0000-0000-0000-000000000000), version(3.0)")
    HAND = library(interface("", name="IHand", uuid="CCCCCCCC-0000-0000-0000-000000000001"), name="HandLib",
                   attrs='uuid(CCCCCCCC-0000-0000-0000-000000000000), version(1.0), '
                         'custom(0D1D5AE1-6E3B-4D10-9C48-2E2AF9C4B1A1, "cpp_header:platform/x/hand.h")')
    MAIN = library("""
        [object, uuid(AAAAAAAA-0000-0000-0000-000000000005), oleautomation]
        interface IUser : IBase
        {
            [propget, id(0x60020000)] HRESULT Hand([out, retval] IHand** val);
        };
        [object, uuid(AAAAAAAA-0000-0000-0000-000000000006), oleautomation]
        interface IUnused : IUnknown { };
        [uuid(AAAAAAAA-0000-0000-0000-000000000007)]
        coclass User { [default] interface IUser; interface IBase; };
    """, imports=("stdole2.tlb", "BaseLib.dll", "HandLib.dll"))

    def test_imported_libraries_are_included_and_copied(self):
        ws = Workspace({"inc/BaseLib.idl": self.BASE, "inc/HandLib.idl": self.HAND, "Main.idl": self.MAIN})
        try:
            self.assertEqual(ws.compile("Main.idl"), (0, ""))
            h = ws.read("idl/Main.h")
            self.assertIn('#include "idl/BaseLib.h"', h)
            self.assertIn('#include "platform/x/hand.h"', h)
            slots = ws.read("idl/Main.slots.h")
            self.assertIn("static constexpr std::size_t kFirst = 4;", slots)
            # The base's slot tables come along; a hand-written library has none.
            self.assertIn('#include "idl/BaseLib.slots.h"', slots)
            self.assertNotIn("hand", slots)
            doc = ET.fromstring(ws.read("Main.xml"))
            self.assertEqual([lib.get("name") for lib in doc.findall("library")], ["L", "stdole", "BaseLib", "HandLib"])
            listing = json.loads(ws.read("Main.json"))
            self.assertEqual([lib["name"] for lib in listing["imports"]], ["BaseLib", "HandLib"])
            self.assertEqual(listing["library"]["coclasses"][0]["interfaces"][1]["library"], "BaseLib")
            # The hand-written library gets a forwarding header only.
            self.assertEqual(ws.compile("inc/HandLib.idl")[0], 0)
            self.assertIn('#include "platform/x/hand.h"', ws.read("idl/inc/HandLib.h"))
        finally:
            ws.close()

    def test_interfaces_outside_the_library_block_join_when_referenced(self):
        src = (interface("[id(1)] HRESULT Go([in] IOuterUsed* Other);", name="IOuter",
                         uuid="DDDDDDDD-0000-0000-0000-000000000001")
               + interface("", name="IOuterUsed", uuid="DDDDDDDD-0000-0000-0000-000000000002")
               + interface("", name="INotReferenced", uuid="DDDDDDDD-0000-0000-0000-000000000003")
               + library("[uuid(DDDDDDDD-0000-0000-0000-000000000009)] coclass C { interface IOuter; };"))
        ws = Workspace({"Outer.idl": src})
        try:
            self.assertEqual(ws.compile("Outer.idl"), (0, ""))
            listing = json.loads(ws.read("Outer.json"))
            self.assertEqual(listing["library"]["typeinfos"], ["IOuter", "IOuterUsed", "C"])
            self.assertIn("struct INotReferenced : IUnknown {", ws.read("idl/Outer.h"))
        finally:
            ws.close()


TOTALS_SOURCE = library(interface("""
    [propget, id(1)] HRESULT A([out, retval] long* val);
    [propput, id(1)] HRESULT A([in] long);
    [id(2)] HRESULT B();
""") + "[uuid(AAAAAAAA-0000-0000-0000-00000000000F)] coclass C { [default] interface IThing; interface IUnknown; };")


class Totals(unittest.TestCase):
    def run_totals(self, table):
        ws = Workspace({"T.idl": TOTALS_SOURCE, "t.totals": table})
        try:
            return ws.compile("T.idl", "--totals", ws.path("t.totals")), os.path.exists(ws.path("out/idl/T.h")), ws.path("t.totals")
        finally:
            ws.close()

    def test_matching_totals_pass(self):
        (rc, err), written, _ = self.run_totals(
            "# what  name  count\ntypeinfos * 2\ninterfaces * 1\nmembers * 3\n"
            "coclass-interfaces C 2\ncoclass-members C 6\ninterface-members IThing 3\nenums * 0\n")
        self.assertEqual((rc, err), (0, ""))
        self.assertTrue(written)

    def test_every_difference_is_reported_and_nothing_written(self):
        (rc, err), written, table = self.run_totals("typeinfos * 2\nmembers * 4\n\ninterface-members IThing 2\n"
                                                    "interface-members INone 1\n")
        self.assertEqual(rc, 1)
        self.assertFalse(written)
        lines = err.strip().splitlines()
        self.assertEqual(len(lines), 3)
        self.assertTrue(lines[0].startswith(f"{table}:2: error:"), lines[0])
        self.assertIn("has 3 members in its own interfaces, expected 4", lines[0])
        self.assertIn(f"{table}:4: error:", lines[1])
        self.assertIn("has no interface 'INone'", lines[2])


# Bad descriptions: (what, source, message). The offending line carries //!
BAD = [
    ("unknown type", library(interface("[id(1)] HRESULT F([in] dobule x); //!")), "unknown type 'dobule'"),
    ("member without id", library(interface("[propget] HRESULT F([out, retval] long* val); //!")), "has no id(...)"),
    ("accessors with two ids", library(interface("""
        [propget, id(1)] HRESULT F([out, retval] long* val);
        [propput, id(2)] HRESULT F([in] long); //!""")), "accessors of one property share one id"),
    ("one id for two members", library(interface("""
        [id(7)] HRESULT F();
        [id(7)] HRESULT G(); //!""")), "id 0x7 is already used by 'F'"),
    ("retval not last", library(interface(
        "[id(1)] HRESULT F([out, retval] long* a, [in] long b); //!")), "must be the last one"),
    ("out by value", library(interface("[id(1)] HRESULT F([out] long a); //!")), "must be a pointer"),
    ("not HRESULT", library(interface("[id(1)] long F(); //!")), "must return HRESULT"),
    ("interface by value", library(interface("[id(1)] HRESULT F([in] IUnknown p); //!")), "only be passed by pointer"),
    ("unknown attribute", library(interface("[id(1), propgot] HRESULT F(); //!")), "attribute 'propgot' is not allowed"),
    ("bad guid", library("[object, uuid(1234-5678), oleautomation] //!\ninterface I : IUnknown {};"), "is not a GUID"),
    ("reused uuid", library(interface("") + interface("", name="IOther").replace(": IUnknown", ": IUnknown //!")),
     "is already used by interface 'IThing'"),
    ("coclass names an unknown interface", library("[uuid(AAAAAAAA-0000-0000-0000-00000000000F)]\ncoclass C\n{\n"
                                                  "    interface INothing; //!\n};"), "unknown interface 'INothing'"),
    ("two default interfaces", library(interface("") + "[uuid(AAAAAAAA-0000-0000-0000-00000000000F)]\ncoclass C\n{\n"
                                       "    [default] interface IThing;\n    [default] interface IUnknown; //!\n};"),
     "two [default]"),
    ("string not closed", library(interface('[id(1), helpstring("open) ] HRESULT F(); //!')), "string literal is not closed"),
    ("comment not closed", library("/* never closed //!\n"), "comment '/*' is not closed"),
    ("import not found", library("", imports=("stdole2.tlb", "Missing.dll //!")).replace('dll //!")', 'dll"); //!')
     .replace('; //!");', "; //!"), "Missing.idl is not in the folder"),
    ("enumerator twice", library("typedef enum E { A = 1, B = 2,\n A = 3 //!\n} E;"), "'A' is already in 'E'"),
    ("enumerator not a number", library("typedef enum E {\n A = banana //!\n} E;"), "is not an integer"),
    ("enumerator beyond 32 bits", library("typedef enum E {\n A = 0x100000000 //!\n} E;"), "does not fit in 32 bits"),
    ("interface without uuid", library("[object, oleautomation]\ninterface I : IUnknown {}; //!"), "has no uuid"),
    ("unknown base", library("[object, uuid(AAAAAAAA-0000-0000-0000-000000000001)]\n"
                             "interface I : INowhere {}; //!"), "base interface 'INowhere' of 'I' is unknown"),
    ("missing semicolon", library(interface("[id(1)] HRESULT F() //!\n[id(2)] HRESULT G();")),
     "expected ';' after the declaration of 'F'"),
    ("foreign import", 'import "foo.idl"; //!\n' + library(""), 'import "foo.idl": only the system files'),
    ("propget without output", library(interface("[propget, id(1)] HRESULT F([in] long a); //!")),
     "a propget needs an [out, retval] parameter last"),
    ("member declared twice", library(interface("[id(1)] HRESULT F();\n[id(2)] HRESULT F(); //!")),
     "is already declared at line"),
    ("method and property of one name", library(interface("[id(1)] HRESULT F();\n"
                                                          "[propget, id(2)] HRESULT F([out, retval] long* v); //!")),
     "used both as a method and as a property"),
    ("custom without value", library("[uuid(AAAAAAAA-0000-0000-0000-000000000001), object, custom(AAAAAAAA-0000-0000-0000-000000000001)] //!\n"
                                     "interface I : IUnknown {};"), "custom(...) needs a GUID and a value"),
    ("cpp_header without a header", library("", attrs=f'uuid({LIBID}), version(1.0),\n'
                                            'custom(0D1D5AE1-6E3B-4D10-9C48-2E2AF9C4B1A1, "somewhere.h") //!\n'),
     "needs the value \"cpp_header:<header path>\""),
    ("forward declaration never defined", library("interface IGhost; //!"), "is declared but defined neither"),
    ("attribute twice", library(interface("[id(1), id(2)] HRESULT F(); //!")), "attribute 'id' is given twice"),
    ("defaultvalue on output", library(interface("[id(1)] HRESULT F([out, defaultvalue(1)] long* a); //!")),
     "only allowed on [in] parameters"),
    ("propput without value", library(interface("[propput, id(1)] HRESULT F(); //!")),
     "a propput needs its [in] value parameter last"),
]


class BadDescriptions(unittest.TestCase):
    def test_each_bad_description_names_file_line_and_fault(self):
        for what, source, message in BAD:
            with self.subTest(what):
                ws = Workspace({"Bad.idl": source})
                try:
                    rc, err = ws.compile("Bad.idl")
                    self.assertEqual(rc, 1)
                    self.assertEqual(len(err.strip().splitlines()), 1, err)
                    self.assertTrue(err.startswith(f"{ws.path('Bad.idl')}:{marked_line(source)}: error: "), err)
                    self.assertIn(message, err)
                    self.assertFalse(os.path.exists(ws.path("out")), "a failed compile wrote output")
                finally:
                    ws.close()

    def test_errors_in_an_imported_file_name_that_file(self):
        ws = Workspace({"inc/Sub.idl": library("typedef enum E {\n A = x //!\n} E;", name="Sub",
                                               attrs="uuid(BBBBBBBB-0000-0000-0000-000000000000), version(1.0)"),
                        "Main.idl": library("", imports=("Sub.dll",))})
        try:
            rc, err = ws.compile("Main.idl")
            self.assertEqual(rc, 1)
            self.assertTrue(err.startswith(f"{ws.path('inc/Sub.idl')}:{marked_line(ws_read(ws, 'inc/Sub.idl'))}: error:"), err)
        finally:
            ws.close()

    def test_import_cycle_is_refused(self):
        a = library("", name="A", attrs="uuid(BBBBBBBB-0000-0000-0000-00000000000A), version(1.0)", imports=("B.dll",))
        b = library("", name="B", attrs="uuid(BBBBBBBB-0000-0000-0000-00000000000B), version(1.0)", imports=("A.dll",))
        ws = Workspace({"A.idl": a, "B.idl": b})
        try:
            rc, err = ws.compile("A.idl")
            self.assertEqual(rc, 1)
            self.assertIn("import cycle: A.idl -> B.idl -> A.idl", err)
        finally:
            ws.close()

    def test_command_line_exit_status_and_message(self):
        ws = Workspace({"Bad.idl": library(interface("[id(1)] HRESULT F([in] nothing x);"))})
        try:
            proc = subprocess.run([sys.executable, IDLC, ws.path("Bad.idl"), "--header", ws.path("out/x.h")],
                                  capture_output=True, text=True)
            self.assertEqual(proc.returncode, 1)
            self.assertEqual(proc.stdout, "")
            self.assertRegex(proc.stderr, r"Bad\.idl:\d+: error: .*unknown type 'nothing'")
        finally:
            ws.close()


def ws_read(ws, name):
    with open(ws.path(name), encoding="utf-8") as f:
        return f.read()


if __name__ == "__main__":
    unittest.main(verbosity=1)
