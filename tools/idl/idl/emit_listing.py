"""The machine-readable listing (JSON) of a compiled library and of every library it
imports: each enumeration, interface, member and parameter with all that the
description says of it, for later generator steps and for tests.

Shape: {"format": 1, "library": <lib>, "imports": [<lib>, ...]} where <lib> is
{name, uuid, version, lcid, helpstring, helpfile, custom, header, imports,
 typeinfos: [names in type-library order], enums, interfaces, coclasses}.
"""

import json

from .emit_header import cxx_type, header_name, param_name
from .emit_typedata import type_code
from .model import CoclassDef, EnumDef, InterfaceDef
from .resolve import all_libraries


def _custom(customs):
    return {"{" + c.guid + "}": c.value for c in customs}


def _version(v):
    return f"{v[0]}.{v[1]}"


def _param(m, i, p):
    out = {
        "name": p.name,
        "cxx_name": param_name(m, i, p),
        "type": p.type.text(),
        "cxx_type": cxx_type(p.type),
        "type_code": type_code(p.type),
        "direction": p.direction,
        "retval": p.retval,
        "optional": p.optional,
        "defaultvalue": p.defaultvalue,
        "attributes": p.attrs.names(),
    }
    base = p.type.element or p.type
    out["type_kind"] = ("safearray" if p.type.element is not None else
                        getattr(base.target, "kind", "builtin"))
    return out


def _member(m):
    return {
        "name": m.name,
        "cxx_name": m.cxx_name,
        "kind": m.kind,
        "id": m.id & 0xFFFFFFFF,
        "id_hex": f"0x{m.id & 0xFFFFFFFF:08X}",
        "helpstring": m.helpstring,
        "helpcontext": m.helpcontext,
        "custom": _custom(m.custom),
        "attributes": m.attrs.names(),
        "line": m.where.line,
        "params": [_param(m, i, p) for i, p in enumerate(m.params)],
    }


def _library(lib):
    out = {
        "name": lib.name,
        "file": lib.path,
        "uuid": "{" + lib.uuid + "}",
        "version": _version(lib.version),
        "lcid": lib.lcid,
        "helpstring": lib.helpstring,
        "helpfile": lib.helpfile,
        "custom": _custom(lib.custom),
        "header": None if lib.builtin else header_name(lib),
        "imports": [imp.library.name for imp in lib.imports],
        "typeinfos": [d.name for d in lib.typeinfos],
        "enums": [],
        "interfaces": [],
        "coclasses": [],
    }
    for d in lib.definitions:
        common = {"name": d.name, "uuid": "{" + d.uuid + "}" if d.uuid else None,
                  "helpstring": d.helpstring, "custom": _custom(d.custom),
                  "in_type_library": d in lib.typeinfos, "line": d.where.line}
        if isinstance(d, EnumDef):
            common["values"] = [{"name": v.name, "value": v.value, "helpstring": v.helpstring} for v in d.values]
            out["enums"].append(common)
        elif isinstance(d, InterfaceDef):
            common.update({
                "base": d.base.name if d.base is not None else None,
                "oleautomation": d.oleautomation,
                "dual": d.dual,
                "attributes": d.attrs.names() if d.attrs else [],
                "first_slot": d.slots_before(),
                "members": [_member(m) for m in d.members],
            })
            out["interfaces"].append(common)
        elif isinstance(d, CoclassDef):
            common.update({
                "version": _version(d.version),
                "interfaces": [{"name": i.name, "default": "default" in i.attrs.names(),
                                "source": "source" in i.attrs.names(), "library": i.target.library.name}
                               for i in d.items],
            })
            out["coclasses"].append(common)
    return out


def emit(lib):
    libs = all_libraries(lib)
    doc = {
        "format": 1,
        "library": _library(lib),
        "imports": [_library(x) for x in libs[1:] if not x.builtin],
    }
    return json.dumps(doc, indent=1, ensure_ascii=False) + "\n"
