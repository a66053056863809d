"""Type data: the XML document that the type-library run time (platform/com/typelib.h)
loads. It holds the compiled library first, then a copy of every library it imports
(transitively, stdole included), so that references into them resolve without those
libraries being registered.

Type codes of parameters: the base types (r8, r4, i4, int, i2, ui4, uint, ui2, ui1,
bool, bstr, variant, hresult, error, unknown, dispatch), "user:<Name>" for an
enumeration or interface of any library in the document, "ptr(<code>)" for a pointer
and "safearray(<code>)" for a SAFEARRAY.
"""

import xml.etree.ElementTree as ET

from . import builtins
from .model import CoclassDef, EnumDef, InterfaceDef
from .resolve import all_libraries

FORMAT = "1"
SYS_WIN32 = 1
ENUM_MEMID_BASE = 0x40000000
INVOKEKIND = {"method": 1, "propget": 2, "propput": 4, "propputref": 8}


def type_code(t):
    if t.element is not None:
        code = f"safearray({type_code(t.element)})"
        depth = t.pointers
    else:
        target = t.target
        depth = t.pointers
        if isinstance(target, builtins.Builtin):
            code = target.code
        elif isinstance(target, InterfaceDef) and target.name in ("IUnknown", "IDispatch") and depth >= 1:
            code = "unknown" if target.name == "IUnknown" else "dispatch"
            depth -= 1
        else:
            code = f"user:{target.name}"
    for _ in range(depth):
        code = f"ptr({code})"
    return code


def _set(el, name, value):
    if value is not None:
        el.set(name, str(value))


def _customs(parent, customs):
    for c in customs:
        el = ET.SubElement(parent, "custom", guid="{" + c.guid + "}")
        if isinstance(c.value, str):
            el.set("type", "bstr")
        else:
            el.set("type", "i4")
        el.set("value", str(c.value))


def _common(el, d):
    el.set("name", d.name)
    if d.uuid:
        el.set("uuid", "{" + d.uuid + "}")
    el.set("major", str(d.version[0]))
    el.set("minor", str(d.version[1]))
    el.set("flags", str(d.flags))
    _set(el, "helpstring", d.helpstring)
    _set(el, "helpcontext", d.helpcontext)


def _library(root, lib):
    el = ET.SubElement(root, "library", name=lib.name, uuid="{" + lib.uuid + "}",
                       major=str(lib.version[0]), minor=str(lib.version[1]),
                       lcid=str(lib.lcid), syskind=str(SYS_WIN32), flags=str(lib.flags))
    _set(el, "helpstring", lib.helpstring)
    _set(el, "helpfile", lib.helpfile)
    _set(el, "helpcontext", lib.helpcontext)
    _customs(el, lib.custom)
    for imp in lib.imports:
        ET.SubElement(el, "import", name=imp.library.name, uuid="{" + imp.library.uuid + "}",
                      major=str(imp.library.version[0]), minor=str(imp.library.version[1]))
    for d in lib.typeinfos:
        if isinstance(d, EnumDef):
            e = ET.SubElement(el, "enum")
            _common(e, d)
            _customs(e, d.custom)
            for i, v in enumerate(d.values):
                c = ET.SubElement(e, "const", name=v.name, memid=str(ENUM_MEMID_BASE + i), value=str(v.value),
                                  flags=str(getattr(v, "flags", 0)))
                _set(c, "helpstring", v.helpstring)
                _set(c, "helpcontext", v.helpcontext)
                _customs(c, v.custom)
        elif isinstance(d, InterfaceDef):
            e = ET.SubElement(el, "interface")
            _common(e, d)
            if d.base is not None:
                e.set("base", d.base.name)
            own = getattr(d, "own_slots", None)
            e.set("vtable", str(d.slots_before() + (own if own is not None else len(d.members))))
            _customs(e, d.custom)
            if getattr(d, "builtin", False):
                continue
            for m in d.members:
                f = ET.SubElement(e, "func", name=m.name, memid=str(m.id), invkind=str(INVOKEKIND[m.kind]),
                                  flags=str(m.flags))
                _set(f, "helpstring", m.helpstring)
                _set(f, "helpcontext", m.helpcontext)
                _customs(f, m.custom)
                for p in m.params:
                    pe = ET.SubElement(f, "param", type=type_code(p.type), flags=str(p.flags))
                    _set(pe, "name", p.name)
        elif isinstance(d, CoclassDef):
            e = ET.SubElement(el, "coclass")
            _common(e, d)
            _customs(e, d.custom)
            for item in d.items:
                ET.SubElement(e, "impl", ref=item.name, flags=str(item.flags))


def emit(lib, stdole):
    root = ET.Element("typedata", format=FORMAT)
    libs = all_libraries(lib)
    if stdole not in libs:
        libs.append(stdole)
    for each in libs:
        _library(root, each)
    ET.indent(root, space=" ")
    return '<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(root, encoding="unicode") + "\n"
