"""Meaning of a parsed description: imports, attribute values, names, types and the
rules a type library must keep. Every broken rule is an IdlError at its line.
"""

import os

from . import builtins
from .errors import IdlError, Where
from .lexer import Lexer
from .model import Custom, EnumDef, InterfaceDef, CoclassDef
from .parser import parse_file

# Identifier of the library attribute that names a hand-written C++ header standing
# in for a generated one.
CPP_HEADER_GUID = "0D1D5AE1-6E3B-4D10-9C48-2E2AF9C4B1A1"
CPP_HEADER_PREFIX = "cpp_header:"

TYPEFLAG = {"appobject": 0x1, "cancreate": 0x2, "licensed": 0x4, "hidden": 0x10, "control": 0x20,
            "dual": 0x40, "nonextensible": 0x80, "oleautomation": 0x100, "restricted": 0x200,
            "aggregatable": 0x400}
FUNCFLAG = {"restricted": 0x1, "source": 0x2, "bindable": 0x4, "requestedit": 0x8, "displaybind": 0x10,
            "defaultbind": 0x20, "hidden": 0x40, "usesgetlasterror": 0x80, "defaultcollelem": 0x100,
            "uidefault": 0x200, "nonbrowsable": 0x400, "replaceable": 0x800, "immediatebind": 0x1000}
VARFLAG = {"hidden": 0x40, "restricted": 0x80}
IMPLTYPEFLAG = {"default": 0x1, "source": 0x2, "restricted": 0x4, "defaultvtable": 0x8}
LIBFLAG = {"restricted": 0x1, "control": 0x2, "hidden": 0x4}
PARAMFLAG_IN, PARAMFLAG_OUT, PARAMFLAG_LCID, PARAMFLAG_RETVAL, PARAMFLAG_OPT, PARAMFLAG_HASDEFAULT = 1, 2, 4, 8, 0x10, 0x20

# Attributes each construct accepts, with the form of their argument:
# flag (none), guid, version, int, string, custom, raw (kept as written).
_HELP = {"helpstring": "string", "helpcontext": "int", "helpstringcontext": "int", "custom": "custom"}
LIBRARY_ATTRS = {"uuid": "guid", "version": "version", "lcid": "int", "helpfile": "string",
                 "helpstringdll": "string", "control": "flag", "hidden": "flag", "restricted": "flag", **_HELP}
ENUM_ATTRS = {"public": "flag", "v1_enum": "flag", "uuid": "guid", "version": "version",
              "hidden": "flag", "restricted": "flag", **_HELP}
ENUM_VALUE_ATTRS = {"hidden": "flag", "restricted": "flag", **_HELP}
INTERFACE_ATTRS = {"object": "flag", "uuid": "guid", "oleautomation": "flag", "dual": "flag",
                   "pointer_default": "raw", "hidden": "flag", "nonextensible": "flag", "restricted": "flag",
                   "local": "flag", "version": "version", "odl": "flag", "proxy": "flag", **_HELP}
MEMBER_ATTRS = {"id": "int", "propget": "flag", "propput": "flag", "propputref": "flag", "vararg": "flag",
                "local": "flag", "call_as": "raw", "entry": "raw",
                **{name: "flag" for name in FUNCFLAG}, **_HELP}
PARAM_ATTRS = {"in": "flag", "out": "flag", "retval": "flag", "optional": "flag", "defaultvalue": "raw",
               "lcid": "flag", "unique": "flag", "ref": "flag", "ptr": "flag", "string": "flag",
               "size_is": "raw", "length_is": "raw", "max_is": "raw", "first_is": "raw", "last_is": "raw",
               "iid_is": "raw", "custom": "custom"}
COCLASS_ATTRS = {"uuid": "guid", "version": "version", "noncreatable": "flag", "control": "flag",
                 "appobject": "flag", "hidden": "flag", "licensed": "flag", "aggregatable": "flag",
                 "restricted": "flag", **_HELP}
COCLASS_ITEM_ATTRS = {name: "flag" for name in IMPLTYPEFLAG}

INT32_MIN, UINT32_MAX = -(1 << 31), (1 << 32) - 1


def to_int32(value):
    """Wraps 0x80000000..0xFFFFFFFF to the negative int32 with the same bits."""
    return value - (1 << 32) if value >= (1 << 31) else value


# -- attribute values -----------------------------------------------------------------

def parse_guid(text, where):
    t = text.strip()
    if t.startswith('"') and t.endswith('"') and len(t) >= 2:
        t = t[1:-1]
    if t.startswith("{") and t.endswith("}"):
        t = t[1:-1]
    groups = t.split("-")
    if [len(g) for g in groups] != [8, 4, 4, 4, 12] or not all(c in "0123456789abcdefABCDEF" for g in groups for c in g):
        raise where.error(f"'{text}' is not a GUID (xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx)")
    return t.upper()


def parse_int(text, where, what):
    t = text.strip()
    neg = t.startswith("-")
    if neg or t.startswith("+"):
        t = t[1:].strip()
    while t and t[-1] in "uUlL":
        t = t[:-1]
    try:
        if t.lower().startswith("0x"):
            value = int(t[2:], 16)
        elif t.isdigit():
            value = int(t, 10)
        else:
            raise ValueError
    except ValueError:
        raise where.error(f"{what}: '{text}' is not an integer") from None
    value = -value if neg else value
    if value < INT32_MIN or value > UINT32_MAX:
        raise where.error(f"{what}: {text} does not fit in 32 bits")
    return value


def parse_version(text, where):
    parts = text.strip().split(".")
    if len(parts) > 2 or not all(p.isdigit() for p in parts):
        raise where.error(f"version: '{text}' is not a version (major.minor)")
    nums = [int(p) for p in parts] + [0] * (2 - len(parts))
    if any(n > 0xFFFF for n in nums):
        raise where.error(f"version: '{text}' has a part above 65535")
    return tuple(nums)


def parse_string(text, where, what):
    lex = Lexer(where.path, text)
    lex.line = where.line
    tok = lex.next()
    if tok.kind != "string" or lex.next().kind != "eof":
        raise where.error(f"{what} needs one string in quotes, found '{text}'")
    return tok.value


def parse_custom(text, where):
    comma = text.find(",")
    if comma < 0:
        raise where.error("custom(...) needs a GUID and a value: custom(guid, value)")
    guid = parse_guid(text[:comma], where)
    raw = text[comma + 1:].strip()
    if raw.startswith('"'):
        value = parse_string(raw, where, "the custom value")
    else:
        value = to_int32(parse_int(raw, where, "the custom value"))
    return Custom(guid, value)


def check_attrs(attrs, table, what):
    """Checks every attribute against the construct's table; returns {name: value}."""
    seen = {}
    customs = []
    for a in attrs.items:
        form = table.get(a.name)
        if form is None:
            raise a.where.error(f"attribute '{a.name}' is not allowed on {what}")
        if form == "flag":
            if a.arg is not None:
                raise a.where.error(f"attribute '{a.name}' takes no argument")
            value = True
        else:
            if a.arg is None:
                raise a.where.error(f"attribute '{a.name}' needs an argument: {a.name}(...)")
            if form == "guid":
                value = parse_guid(a.arg, a.where)
            elif form == "version":
                value = parse_version(a.arg, a.where)
            elif form == "int":
                value = parse_int(a.arg, a.where, a.name)
            elif form == "string":
                value = parse_string(a.arg, a.where, a.name)
            elif form == "custom":
                c = parse_custom(a.arg, a.where)
                if any(x.guid == c.guid for x in customs):
                    raise a.where.error(f"custom attribute {{{c.guid}}} is given twice")
                customs.append(c)
                continue
            else:
                value = a.arg
        if a.name in seen:
            raise a.where.error(f"attribute '{a.name}' is given twice")
        seen[a.name] = value
    seen["custom"] = customs
    return seen


def flags_of(values, table):
    bits = 0
    for name, bit in table.items():
        if values.get(name):
            bits |= bit
    return bits


# -- the compiler's view of a set of descriptions ------------------------------------------

class Compiler:
    """Compiles a description and, once each, every description it imports."""

    def __init__(self, include_dirs=()):
        self.include_dirs = list(include_dirs)
        self.cache = {}           # real path -> Library
        self.stack = []           # real paths being compiled (import cycles)
        self.stdole = builtins.make_stdole()

    def find_import(self, imp, importer):
        base = os.path.basename(imp.name)
        if base.lower() in builtins.STDOLE_FILES:
            return None
        stem = os.path.splitext(base)[0]
        candidates = [os.path.dirname(os.path.abspath(importer.path))] + self.include_dirs
        for d in candidates:
            p = os.path.join(d, stem + ".idl")
            if os.path.isfile(p):
                return p
        raise imp.where.error(f"importlib(\"{imp.name}\"): {stem}.idl is not in the folder of this file "
                              f"nor on the include path ({', '.join(self.include_dirs) or 'empty'})")

    def compile(self, path):
        real = os.path.realpath(path)
        if real in self.cache:
            return self.cache[real]
        if real in self.stack:
            chain = " -> ".join(os.path.basename(p) for p in self.stack + [real])
            raise IdlError(path, 0, f"import cycle: {chain}")
        try:
            with open(path, encoding="utf-8") as f:
                source = f.read()
        except OSError as e:
            raise IdlError(path, 0, f"cannot read the file: {e.strerror}") from None
        except UnicodeDecodeError as e:
            raise IdlError(path, 0, f"the file is not UTF-8 text ({e.reason} at byte {e.start})") from None
        self.stack.append(real)
        try:
            lib = parse_file(path, source)
            for imp in lib.imports:
                found = self.find_import(imp, lib)
                imp.library = self.stdole if found is None else self.compile(found)
            Resolver(lib, self.stdole).run()
        finally:
            self.stack.pop()
        self.cache[real] = lib
        return lib


def visible_libraries(lib, stdole):
    """Libraries whose types `lib` can name: itself, stdole, and its imports, transitively."""
    out, todo = [], [lib]
    while todo:
        cur = todo.pop(0)
        if cur in out:
            continue
        out.append(cur)
        todo.extend(i.library for i in cur.imports)
    if stdole not in out:
        out.append(stdole)
    return out


def all_libraries(lib):
    """`lib` and every library it imports (transitively), each once, importers first."""
    out, todo = [], [lib]
    while todo:
        cur = todo.pop(0)
        if cur in out:
            continue
        out.append(cur)
        todo.extend(i.library for i in cur.imports)
    return out


class Resolver:
    def __init__(self, lib, stdole):
        self.lib = lib
        self.stdole = stdole
        self.scope = {}           # type name -> definition
        self.enumerators = {}     # enumerator name -> (EnumDef, where)

    def run(self):
        self.library_attributes()
        self.build_scope()
        for d in self.lib.definitions:
            if isinstance(d, EnumDef):
                self.enum(d)
        for d in self.lib.definitions:
            if isinstance(d, InterfaceDef):
                self.interface(d)
        for d in self.lib.definitions:
            if isinstance(d, InterfaceDef):
                self.interface_members(d)
        for d in self.lib.definitions:
            if isinstance(d, CoclassDef):
                self.coclass(d)
        self.check_uuids()
        self.lib.typeinfos = self.typeinfos()

    # -- library --------------------------------------------------------------------

    def library_attributes(self):
        lib = self.lib
        v = check_attrs(lib.attrs, LIBRARY_ATTRS, f"library '{lib.name}'")
        if "uuid" not in v:
            raise lib.where.error(f"library '{lib.name}' has no uuid(...)")
        if "version" not in v:
            raise lib.where.error(f"library '{lib.name}' has no version(...)")
        lib.uuid = v["uuid"]
        lib.version = v["version"]
        lib.lcid = v.get("lcid", 0)
        if lib.lcid < 0 or lib.lcid > 0xFFFFFFFF:
            raise lib.where.error("lcid must be a 32-bit unsigned value")
        lib.helpstring = v.get("helpstring")
        lib.helpfile = v.get("helpfile")
        lib.helpcontext = v.get("helpcontext")
        lib.custom = v["custom"]
        lib.flags = flags_of(v, LIBFLAG)
        for c in lib.custom:
            if c.guid == CPP_HEADER_GUID:
                if not isinstance(c.value, str) or not c.value.startswith(CPP_HEADER_PREFIX) \
                        or len(c.value) == len(CPP_HEADER_PREFIX):
                    raise lib.attrs.get("custom").where.error(
                        f"custom({{{CPP_HEADER_GUID}}}) needs the value \"{CPP_HEADER_PREFIX}<header path>\"")
                lib.cpp_header = c.value[len(CPP_HEADER_PREFIX):]
        seen = set()
        for imp in lib.imports:
            if imp.library in seen:
                raise imp.where.error(f"importlib(\"{imp.name}\") is given twice")
            seen.add(imp.library)

    # -- names ------------------------------------------------------------------------

    def build_scope(self):
        for other in visible_libraries(self.lib, self.stdole)[1:]:
            for d in other.typeinfos:
                self.declare(d, imported_from=other)
        defined = {}
        for d in self.lib.definitions:
            if d.name in defined:
                raise d.where.error(f"'{d.name}' is already defined at line {defined[d.name].where.line}")
            if d.name in self.scope:
                owner = self.scope[d.name].library
                raise d.where.error(f"'{d.name}' is already defined in the imported library '{owner.name}'")
            defined[d.name] = d
        for d in self.lib.definitions:
            self.scope[d.name] = d
        for name, where in self.lib.forwards:
            target = self.scope.get(name)
            if target is None:
                raise where.error(f"interface '{name}' is declared but defined neither in this file nor in an imported library")
            if not isinstance(target, InterfaceDef):
                raise where.error(f"'{name}' is declared as an interface but is a {target.kind}")
        for other in visible_libraries(self.lib, self.stdole)[1:]:
            for d in other.typeinfos:
                if isinstance(d, EnumDef):
                    for v in d.values:
                        self.enumerators.setdefault(v.name, (d, v.where))

    def declare(self, d, imported_from):
        prev = self.scope.get(d.name)
        if prev is not None and prev is not d:
            raise self.lib.where.error(f"'{d.name}' is defined both in '{prev.library.name}' and in '{imported_from.name}'")
        self.scope[d.name] = d

    def resolve_type(self, t, what):
        if t.element is not None:
            if t.element.element is not None:
                raise t.where.error(f"{what}: a SAFEARRAY of SAFEARRAYs is not supported")
            if t.element.pointers and not isinstance(self.lookup(t.element, what), InterfaceDef):
                raise t.where.error(f"{what}: SAFEARRAY elements cannot be pointers except interface pointers")
            self.resolve_type(t.element, what)
            el = t.element.target
            if isinstance(el, InterfaceDef) and t.element.pointers != 1:
                raise t.where.error(f"{what}: an interface in a SAFEARRAY is written SAFEARRAY({el.name}*)")
            if isinstance(el, builtins.Builtin) and el.code in ("hresult",):
                raise t.where.error(f"{what}: SAFEARRAY({el.name}) is not an automation array")
            t.target = "SAFEARRAY"
            return
        t.target = self.lookup(t, what)
        if isinstance(t.target, InterfaceDef) and t.pointers == 0:
            raise t.where.error(f"{what}: interface '{t.name}' can only be passed by pointer ({t.name}*)")

    def lookup(self, t, what):
        if t.name in builtins.TYPES:
            return builtins.TYPES[t.name]
        d = self.scope.get(t.name)
        if d is None:
            raise t.where.error(f"{what}: unknown type '{t.name}'")
        if isinstance(d, CoclassDef):
            raise t.where.error(f"{what}: '{t.name}' is a coclass, not a type")
        return d

    # -- enumerations ---------------------------------------------------------------------

    def enum(self, e):
        v = check_attrs(e.attrs, ENUM_ATTRS, f"enumeration '{e.name}'")
        e.uuid = v.get("uuid")
        e.version = v.get("version", (0, 0))
        e.helpstring = v.get("helpstring")
        e.helpcontext = v.get("helpcontext")
        e.custom = v["custom"]
        e.flags = flags_of(v, TYPEFLAG)
        if not e.values:
            raise e.where.error(f"enumeration '{e.name}' has no enumerators")
        local = {}
        nxt = 0
        for item in e.values:
            iv = check_attrs(item.attrs, ENUM_VALUE_ATTRS, f"enumerator '{item.name}'")
            item.helpstring = iv.get("helpstring")
            item.helpcontext = iv.get("helpcontext")
            item.custom = iv["custom"]
            item.flags = flags_of(iv, VARFLAG)
            if item.name in local:
                raise item.where.error(f"enumerator '{item.name}' is already in '{e.name}'")
            if item.name in self.enumerators:
                owner, where = self.enumerators[item.name]
                raise item.where.error(f"enumerator '{item.name}' is already defined in '{owner.name}' ({where})")
            if item.value_text is None:
                item.value = nxt
                item.hex = False
            else:
                text, line = item.value_text
                where = Where(self.lib.path, line)
                compact = text.replace(" ", "")
                if compact.lstrip("+-") in local:
                    ref = local[compact.lstrip("+-")]
                    item.value = -ref if compact.startswith("-") else ref
                    item.hex = False
                else:
                    raw = parse_int(compact, where, f"value of '{item.name}'")
                    item.value = to_int32(raw)
                    item.hex = compact.lower().lstrip("+-").startswith("0x")
                if item.value < INT32_MIN:
                    raise where.error(f"value of '{item.name}' does not fit in 32 bits")
            local[item.name] = item.value
            self.enumerators[item.name] = (e, item.where)
            nxt = to_int32((item.value + 1) & 0xFFFFFFFF)

    # -- interfaces -------------------------------------------------------------------------

    def interface(self, itf):
        v = check_attrs(itf.attrs, INTERFACE_ATTRS, f"interface '{itf.name}'")
        if "uuid" not in v:
            raise itf.where.error(f"interface '{itf.name}' has no uuid(...)")
        if not v.get("object") and not v.get("odl") and not v.get("oleautomation") and not v.get("dual"):
            raise itf.where.error(f"interface '{itf.name}' needs the attribute 'object' (only COM interfaces are supported)")
        itf.uuid = v["uuid"]
        itf.version = v.get("version", (0, 0))
        itf.helpstring = v.get("helpstring")
        itf.helpcontext = v.get("helpcontext")
        itf.custom = v["custom"]
        itf.oleautomation = bool(v.get("oleautomation") or v.get("dual"))
        itf.dual = bool(v.get("dual"))
        itf.flags = flags_of(v, TYPEFLAG) | (TYPEFLAG["oleautomation"] if itf.dual else 0)
        if itf.base_name is None:
            if itf.name != "IUnknown":
                raise itf.where.error(f"interface '{itf.name}' names no base interface (': IUnknown' at least)")
            return
        base = self.scope.get(itf.base_name)
        if base is None:
            raise itf.base_where.error(f"base interface '{itf.base_name}' of '{itf.name}' is unknown")
        if not isinstance(base, InterfaceDef):
            raise itf.base_where.error(f"base '{itf.base_name}' of '{itf.name}' is a {base.kind}, not an interface")
        itf.base = base
        # A base defined later in this file is fine; a loop is not.
        seen, cur = {itf.name}, base
        while cur is not None:
            if cur.name in seen:
                raise itf.base_where.error(f"interface '{itf.name}' derives from itself through '{cur.name}'")
            seen.add(cur.name)
            cur = self.scope.get(cur.base_name) if cur.base_name else cur.base

    def interface_members(self, itf):
        by_name = {}              # (cxx name) -> member
        by_id = {}                # id -> list of members
        prop_ids = {}             # property name -> (id, member)
        names = {}                # plain name -> kind set
        for m in itf.members:
            what = f"'{itf.name}.{m.name}'"
            v = check_attrs(m.attrs, MEMBER_ATTRS, f"member {what}")
            kinds = [k for k in ("propget", "propput", "propputref") if v.get(k)]
            if len(kinds) > 1:
                raise m.where.error(f"{what} is marked both {kinds[0]} and {kinds[1]}")
            m.kind = kinds[0] if kinds else "method"
            if "id" not in v:
                raise m.where.error(f"{what} has no id(...); every member needs an explicit id")
            m.id = to_int32(v["id"])
            m.helpstring = v.get("helpstring")
            m.helpcontext = v.get("helpcontext")
            m.custom = v["custom"]
            m.flags = flags_of(v, FUNCFLAG)
            if m.return_type.name != "HRESULT" or m.return_type.pointers or m.return_type.element:
                raise m.return_type.where.error(f"{what} must return HRESULT, not {m.return_type.text()}")
            if m.cxx_name in by_name:
                raise m.where.error(f"{what}: {m.kind if m.kind != 'method' else 'method'} '{m.cxx_name}' "
                                    f"is already declared at line {by_name[m.cxx_name].where.line}")
            by_name[m.cxx_name] = m
            kinds_seen = names.setdefault(m.name, set())
            if kinds_seen and (m.kind == "method") != ("method" in kinds_seen):
                raise m.where.error(f"{what}: '{m.name}' is used both as a method and as a property")
            kinds_seen.add(m.kind)
            # Ids: one per property (its accessors share it), one per method.
            if m.kind != "method":
                prev = prop_ids.get(m.name)
                if prev is not None and prev[0] != m.id:
                    raise m.where.error(f"{what}: the {m.kind} accessor has id {m.id & 0xFFFFFFFF:#x} but the "
                                        f"{prev[1].kind} accessor at line {prev[1].where.line} has {prev[0] & 0xFFFFFFFF:#x}; "
                                        "accessors of one property share one id")
                prop_ids.setdefault(m.name, (m.id, m))
            for other in by_id.get(m.id, []):
                if other.name != m.name or m.kind == "method" or other.kind == "method":
                    raise m.where.error(f"{what}: id {m.id & 0xFFFFFFFF:#x} is already used by "
                                        f"'{other.name}' at line {other.where.line}")
            by_id.setdefault(m.id, []).append(m)
            self.params(itf, m, what)

    def params(self, itf, m, what):
        seen = set()
        for i, p in enumerate(m.params):
            pwhat = f"{what} parameter {i + 1}" + (f" '{p.name}'" if p.name else "")
            v = check_attrs(p.attrs, PARAM_ATTRS, pwhat)
            if p.name:
                if p.name in seen:
                    raise p.where.error(f"{what}: parameter name '{p.name}' is used twice")
                seen.add(p.name)
            if v.get("out"):
                p.direction = "inout" if v.get("in") else "out"
            else:
                p.direction = "in"
            p.retval = bool(v.get("retval"))
            p.optional = bool(v.get("optional"))
            p.defaultvalue = v.get("defaultvalue")
            p.lcid = bool(v.get("lcid"))
            p.custom = v["custom"]
            self.resolve_type(p.type, pwhat)
            if p.direction != "in" and p.type.pointers == 0:
                raise p.where.error(f"{pwhat}: an [out] parameter must be a pointer")
            if p.retval:
                if p.direction != "out":
                    raise p.where.error(f"{pwhat}: [retval] needs [out] (and not [in])")
                if i != len(m.params) - 1:
                    raise p.where.error(f"{pwhat}: the [out, retval] parameter must be the last one")
            if p.defaultvalue is not None and p.direction != "in":
                raise p.where.error(f"{pwhat}: defaultvalue(...) is only allowed on [in] parameters")
            p.flags = ((PARAMFLAG_IN if p.direction in ("in", "inout") else 0)
                       | (PARAMFLAG_OUT if p.direction in ("out", "inout") else 0)
                       | (PARAMFLAG_LCID if p.lcid else 0) | (PARAMFLAG_RETVAL if p.retval else 0)
                       | (PARAMFLAG_OPT if p.optional else 0)
                       | (PARAMFLAG_HASDEFAULT if p.defaultvalue is not None else 0))
        if m.kind == "propget":
            if not m.params or m.params[-1].direction != "out":
                raise m.where.error(f"{what}: a propget needs an [out, retval] parameter last")
        elif m.kind in ("propput", "propputref"):
            if not m.params or m.params[-1].direction != "in":
                raise m.where.error(f"{what}: a {m.kind} needs its [in] value parameter last")

    # -- coclasses --------------------------------------------------------------------------

    def coclass(self, c):
        v = check_attrs(c.attrs, COCLASS_ATTRS, f"coclass '{c.name}'")
        if "uuid" not in v:
            raise c.where.error(f"coclass '{c.name}' has no uuid(...)")
        c.uuid = v["uuid"]
        c.version = v.get("version", (0, 0))
        c.helpstring = v.get("helpstring")
        c.helpcontext = v.get("helpcontext")
        c.custom = v["custom"]
        c.flags = flags_of(v, TYPEFLAG) | (0 if v.get("noncreatable") else TYPEFLAG["cancreate"])
        if not c.items:
            raise c.where.error(f"coclass '{c.name}' lists no interface")
        listed = {}
        defaults = {}
        for item in c.items:
            iv = check_attrs(item.attrs, COCLASS_ITEM_ATTRS, f"interface '{item.name}' of coclass '{c.name}'")
            item.flags = flags_of(iv, IMPLTYPEFLAG)
            target = self.scope.get(item.name)
            if target is None:
                raise item.where.error(f"coclass '{c.name}': unknown interface '{item.name}'")
            if not isinstance(target, InterfaceDef):
                raise item.where.error(f"coclass '{c.name}': '{item.name}' is a {target.kind}, not an interface")
            if item.name in listed:
                raise item.where.error(f"coclass '{c.name}' lists '{item.name}' twice (first at line {listed[item.name].where.line})")
            listed[item.name] = item
            item.target = target
            if iv.get("default"):
                side = "source" if iv.get("source") else "incoming"
                if side in defaults:
                    raise item.where.error(f"coclass '{c.name}' has two [default] {side} interfaces "
                                           f"('{defaults[side].name}' and '{item.name}')")
                defaults[side] = item

    # -- identifiers and what the library describes ----------------------------------------------

    def check_uuids(self):
        owners = {self.lib.uuid: ("library", self.lib.name, self.lib.where)}
        for other in visible_libraries(self.lib, self.stdole)[1:]:
            owners.setdefault(other.uuid, ("library", other.name, None))
            for d in other.typeinfos:
                if d.uuid:
                    owners.setdefault(d.uuid, (d.kind, d.name, None))
        for d in self.lib.definitions:
            if not d.uuid:
                continue
            prev = owners.get(d.uuid)
            if prev is not None and prev[1] != d.name:
                where = f" at line {prev[2].line}" if prev[2] and prev[2].path == self.lib.path else ""
                raise d.where.error(f"uuid {{{d.uuid}}} of {d.kind} '{d.name}' is already used by {prev[0]} '{prev[1]}'{where}")
            owners[d.uuid] = (d.kind, d.name, d.where)

    def typeinfos(self):
        """Everything in the library block, plus what it references from outside it."""
        own = {d.name: d for d in self.lib.definitions}
        wanted = set()
        todo = [d for d in self.lib.definitions if d.in_library_block]

        def want(d):
            if d is not None and own.get(getattr(d, "name", None)) is d and d not in wanted:
                todo.append(d)

        while todo:
            d = todo.pop()
            if d in wanted:
                continue
            wanted.add(d)
            if isinstance(d, InterfaceDef):
                want(d.base)
                for m in d.members:
                    for p in m.params:
                        t = p.type.element or p.type
                        want(t.target)
            elif isinstance(d, CoclassDef):
                for item in d.items:
                    want(item.target)
        return sorted(wanted, key=lambda d: d.order)
