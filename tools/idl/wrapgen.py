#!/usr/bin/env python3
"""The wrapper generator: turns the driver's member table and the compiled interface
listing into the C++ of the driver object's interface wrappers and hooks.

    wrapgen.py LISTING.json MEMBERS.tsv --families FAMILIES.tsv --shared SHARED.tsv
               --not-supported NOTSUPPORTED.tsv --out-dir DIR --coclass NAME --object CLASS

The member table gives, per member, what a type library does not hold: the wrapper
kind, the cache key, the simulated default, the prepared command, the hook and whether
a family source implements it. The families table names each interface's family
source; the shared table lists the shared default hooks; the not-supported table the hooks
that only report a member as not supported (message and insert). Written under DIR/driver/:
  - hooks/<folder>/<family>.h: one family's hook declarations, included inside the
    driver class's body (VelmoraTQ482X.hooks.h includes them all, with the shared
    hooks), so no hook is ever declared by hand;
  - VelmoraTQ482X.hook_defaults.cpp: the hooks no family source implements (the shared
    hook they name, the sub-interface getter, the not-supported answer, or "not
    implemented") and
    `vltq::UnimplementedHooks()`, the progress list of hooks still to write;
  - VelmoraTQ482X.forwarders.h: one forwarder struct `__<Interface><T>` per interface
    (declarations only) and the object's interface base list;
  - VelmoraTQ482X.forwarders.inl: the member descriptions, the forwarders' slots (each
    runs the wrapper steps through `vltq::CallFrame` and calls the member's hook), the
    QueryInterface table and the error-info answer, for the object's one source.
The counts the driver depends on are checked; any difference fails the build.
Errors go to stderr and the exit status is 1; nothing is written then.
"""

import argparse
import collections
import json
import os
import sys
import tempfile

# Counts the member table must keep (wrapper kinds, simulated accessors by value type).
EXPECTED = {
    "members": 529,
    "kind:P": 350, "kind:M": 118, "kind:U": 61,
    "P:get": 160, "P:put": 190,
    "get:double": 60, "put:double": 59,
    "get:long": 61, "put:long": 85,
    "get:bool": 16, "put:bool": 31,
    "get:byte": 4, "put:byte": 3,
    "get:bstr": 19, "put:bstr": 12,
}

# The two interfaces the driver object answers beside its coclass's: error info first
# (so that IUnknown is answered with it, as before), class info last.
OBJECT_FIRST = "ISupportErrorInfo"
OBJECT_LAST = "IProvideClassInfo"


class GenError(Exception):
    pass


def read_table(path):
    rows = []
    header = None
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            cells = line.split("\t")
            if header is None:
                header = cells
                continue
            if len(cells) != len(header):
                raise GenError(f"{path}:{lineno}: {len(cells)} columns, expected {len(header)}")
            row = dict(zip(header, cells))
            row["line"] = lineno
            rows.append(row)
    return rows


def interfaces_by_name(listing):
    found = {}
    libs = [listing["library"]] + listing.get("imports", [])
    for lib in libs:
        for it in lib["interfaces"]:
            if it["name"] in found and found[it["name"]]["members"]:
                continue
            it = dict(it)
            it["library"] = lib["name"]
            found[it["name"]] = it
    return found


def accessor_name(m):
    if m["kind"] == "propget":
        return "get_" + m["name"]
    if m["kind"] in ("propput", "propputref"):
        return "put_" + m["name"]
    return m["name"]


def signature(m):
    return ", ".join(f"{p['cxx_type']} {p['cxx_name']}" for p in m["params"])


def arguments(m):
    return ", ".join(p["cxx_name"] for p in m["params"])


def cpp_string(s):
    out = ['"']
    for ch in s:
        if ch in '\\"':
            out.append("\\" + ch)
        elif ord(ch) < 0x20:
            out.append("\\x%02x" % ord(ch))
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def is_checked_pointer(p):
    """Pointers the wrapper refuses when null: outputs, in/out values and arrays."""
    if p["direction"] in ("out", "inout"):
        return True
    return p["type_code"].startswith("ptr(safearray")


def initial_value(p, driver_enums):
    """The value a lone [out,retval] output gets before anything else happens."""
    code = p["type_code"]
    inner = code[4:-1] if code.startswith("ptr(") else code
    if inner == "r8":
        return "0.0"
    if inner in ("i4", "i2"):
        return "0"
    if inner == "bool":
        return "VARIANT_TRUE"
    if inner == "ui1":
        return "0"
    if inner == "bstr":
        return "nullptr"
    if inner.startswith("user:"):
        if p["type_kind"] == "interface":
            return "nullptr"
        enum = inner[5:]
        return f"static_cast<{enum}>({1 if enum in driver_enums else 0})"
    return None


# The interfaces the driver object itself implements (set once the member table is read).
OWN_INTERFACES = set()


def is_sub_interface_getter(m):
    """A getter that hands out another interface of the same object."""
    if m["kind"] != "propget" or len(m["params"]) != 1:
        return False
    p = m["params"][0]
    return p["retval"] and p["type_kind"] == "interface" and p["type"].rstrip("*") in OWN_INTERFACES


def trace_statement(p):
    name = cpp_string(p["cxx_name"] if p["name"] else "val")
    var = p["cxx_name"]
    direction = {"in": "In", "out": "Out", "inout": "InOut"}[p["direction"]]
    return f"t.{direction}({name}, {var});"


def command_lambda(form, params_by_name):
    """The prepared command as an expression building a std::string."""
    if form == "-":
        return None
    kind, _, rest = form.partition(":")
    if kind == "fixed":
        return f"std::string({cpp_string(rest)})"
    template, _, args = rest.rpartition(":")
    if not template:
        raise GenError(f"command '{form}' has no arguments")
    values = []
    for arg in args.split(","):
        arg = arg.strip()
        if kind == "enum" and "(" in arg:
            table, _, param = arg.partition("(")
            param = param.rstrip(")")
            values.append(f"o.GetEnumCommand(vltq::EnumTable::{table}, static_cast<int32_t>({param}))")
            continue
        p = params_by_name.get(arg)
        if p is None:
            raise GenError(f"command '{form}' names an unknown parameter '{arg}'")
        if kind == "bool":
            values.append(f"({arg} ? \"1\" : \"0\")")
        elif p["type_kind"] == "enum":
            values.append(f"static_cast<int32_t>({arg})")
        else:
            values.append(arg)
    if kind not in ("tmpl", "enum", "bool"):
        raise GenError(f"unknown command form '{kind}'")
    return f"text::Format({cpp_string(template)}, {', '.join(values)})"


def enum_checks(form):
    """The (table, parameter) pairs of an "enum" command form, in argument order: each
    value must be found in its table before the hook runs."""
    kind, _, rest = form.partition(":")
    if kind != "enum":
        return []
    _, _, args = rest.rpartition(":")
    checks = []
    for arg in args.split(","):
        arg = arg.strip()
        if "(" in arg:
            table, _, param = arg.partition("(")
            checks.append((table, param.rstrip(")")))
    return checks


def value_category(value_type):
    if value_type.startswith("enum:"):
        return "long"
    return value_type



def read_families(path):
    families = collections.OrderedDict()
    for row in read_table(path):
        families[row["interface"]] = row["family"]
    return families


def read_shared(path):
    shared = collections.OrderedDict()
    for row in read_table(path):
        params = "" if row["params"] == "-" else row["params"]
        args = "" if row["arguments"] == "-" else row["arguments"]
        if row["impl"] not in ("family", "-"):
            raise GenError(f"{path}:{row['line']}: impl '{row['impl']}' is neither 'family' nor '-'")
        shared[row["hook"]] = {"params": params, "args": args, "impl": row["impl"], "family": row["family"],
                               "line": row["line"]}
    return shared


# The messages a not-supported row may report: a method's and a property's.
NOT_SUPPORTED_MESSAGES = {"M": 24, "P": 25}


def read_not_supported(path):
    rows = collections.OrderedDict()
    for row in read_table(path):
        if row["hook"] in rows:
            raise GenError(f"{path}:{row['line']}: hook {row['hook']} has a row already")
        if row["message"] not in ("24", "25"):
            raise GenError(f"{path}:{row['line']}: message '{row['message']}' is neither 24 (method) nor 25 (property)")
        rows[row["hook"]] = {"message": int(row["message"]), "insert": row["insert"], "line": row["line"]}
    return rows


def family_guard(family):
    return family.replace("/", "_")


class Model:
    """The member table joined with the listing, checked."""

    def __init__(self, listing, rows, families, shared, not_supported, coclass_name):
        self.ifaces = interfaces_by_name(listing)
        self.lib = listing["library"]
        coclass = next((c for c in self.lib["coclasses"] if c["name"] == coclass_name), None)
        if coclass is None:
            raise GenError(f"no coclass {coclass_name} in the listing")
        self.coclass = coclass_name
        self.driver_enums = {e["name"] for e in self.lib["enums"]}
        self.order = [c["name"] if isinstance(c, dict) else c for c in coclass["interfaces"]]
        self.families = families
        self.shared = shared
        self.not_supported = not_supported
        self.by_iface = collections.OrderedDict()
        for row in rows:
            self.by_iface.setdefault(row["interface"], []).append(row)
        OWN_INTERFACES.clear()
        OWN_INTERFACES.update(self.by_iface)

        counts = collections.Counter()
        problems = []
        used_rows = set()
        for name in not_supported:
            if name in shared:
                problems.append(f"hook {name} is both a shared hook and a not-supported row")
        self.members = []  # (iface, member listing, row)
        for iname, irows in self.by_iface.items():
            it = self.ifaces.get(iname)
            if it is None:
                problems.append(f"member table line {irows[0]['line']}: unknown interface {iname}")
                continue
            if iname not in families:
                problems.append(f"interface {iname} has no family in the families table")
            own = [(accessor_name(m), m) for m in it["members"]]
            names = [n for n, _ in own]
            table_names = [r["member"] for r in irows]
            if names != table_names:
                problems.append(f"{iname}: member table order {table_names} differs from the description {names}")
                continue
            for (n, m), row in zip(own, irows):
                self.members.append((it, m, row))
                counts["members"] += 1
                counts["kind:" + row["kind"]] += 1
                if row["impl"] not in ("family", "-"):
                    problems.append(f"member table line {row['line']}: impl '{row['impl']}' is neither 'family' nor '-'")
                elif row["impl"] == "family" and is_sub_interface_getter(m):
                    problems.append(f"member table line {row['line']}: a sub-interface getter is complete already")
                ns = not_supported.get(row["hook"])
                if ns is not None:
                    used_rows.add(row["hook"])
                    where = f"member table line {row['line']}: {iname}.{n}"
                    if row["impl"] != "-":
                        problems.append(f"{where} is answered by the not-supported table; its impl must be '-'")
                    if ns["message"] != NOT_SUPPORTED_MESSAGES.get(row["kind"]):
                        problems.append(f"{where} ({row['kind']}) names not-supported hook {row['hook']}, "
                                        f"which reports message {ns['message']}")
                    if ns["insert"] != m["name"]:
                        problems.append(f"{where} names not-supported hook {row['hook']}, "
                                        f"whose insert '{ns['insert']}' is not the member's name")
                if row["kind"] == "P":
                    access = "get" if n.startswith("get_") else "put"
                    counts["P:" + access] += 1
                    counts[f"{access}:{value_category(row['value_type'])}"] += 1
        for name in self.order:
            if name not in self.by_iface:
                problems.append(f"coclass interface {name} has no members in the member table")
        for name in families:
            if name not in self.by_iface:
                problems.append(f"families table names {name}, which has no members in the member table")
        for name, ns in not_supported.items():
            if name not in used_rows:
                problems.append(f"not-supported line {ns['line']}: no member names hook {name}")
        for key, want in EXPECTED.items():
            if counts[key] != want:
                problems.append(f"count {key}: {counts[key]}, expected {want}")
        if problems:
            raise GenError("\n".join(problems))

    def family_names(self):
        seen = []
        for fam in list(self.families.values()) + [s["family"] for s in self.shared.values()]:
            if fam not in seen:
                seen.append(fam)
        return seen

    def hooks_of(self, family):
        return [(it, m, row) for it, m, row in self.members if self.families[it["name"]] == family]

    def shared_of(self, family):
        return [(name, s) for name, s in self.shared.items() if s["family"] == family]

    def derived_in_coclass(self, iname):
        """The coclass interface that derives from iname, if any: its pointer answers iname."""
        for other in self.order:
            if other == iname:
                continue
            base = self.ifaces[other]["base"]
            while base and base not in ("IUnknown", "IDispatch"):
                if base == iname:
                    return other
                base = self.ifaces[base]["base"]
        return None


def generate(listing, rows, families, shared, not_supported, coclass_name, object_name):
    """The generated files, as {relative path: text}."""
    model = Model(listing, rows, families, shared, not_supported, coclass_name)
    files = collections.OrderedDict()
    for family in model.family_names():
        files[f"driver/hooks/{family}.h"] = family_header(model, family)
    files[f"driver/{coclass_name}.hooks.h"] = hooks_header(model)
    files[f"driver/{coclass_name}.hook_defaults.cpp"] = hook_defaults(model)
    files[f"driver/{coclass_name}.forwarders.h"] = forwarders_header(model)
    files[f"driver/{coclass_name}.forwarders.inl"] = forwarders_inline(model, object_name)
    return files


GENERATED = ("// Generated by tools/idl/wrapgen.py from the member, families, shared-hook and not-supported\n"
             "// tables and the interface descriptions. Do not edit: change the tables and rebuild.")


def hook_declaration(it, m):
    return f"virtual HRESULT {it['name']}_{accessor_name(m)}({signature(m)});"


def family_header(model, family):
    out = [GENERATED,
           f"// The hooks of the family {family}: included inside the driver class's body (no guard;",
           "// the hooks header includes each family once). A hook whose row says impl \"family\" is",
           f"// written in driver/{family}.cpp; the others are generated.", ""]
    for name, s in model.shared_of(family):
        out.append(f"virtual HRESULT {name}({s['params']});")
    for it, m, row in model.hooks_of(family):
        out.append(hook_declaration(it, m))
    out.append("")
    return "\n".join(out)


def hooks_header(model):
    out = [GENERATED,
           "// Every implementation hook of the driver class, family by family, in slot order inside",
           "// each family. Included inside the class's body.", ""]
    for family in model.family_names():
        out.append(f'#include "driver/hooks/{family}.h"')
    out.append("")
    return "\n".join(out)


def hook_defaults(model):
    cls = model.coclass
    out = [GENERATED,
           "// The hooks no family source implements yet, and the list of those still to write.",
           '#include "driver/core/driver_class.h"', "", "namespace vltq {", ""]
    for name, s in model.shared.items():
        if s["impl"] == "family":
            continue
        params = ", ".join(p.strip() + "" for p in s["params"].split(",")) if s["params"] else ""
        unnamed = ", ".join(p.rsplit(" ", 1)[0] for p in params.split(", ")) if params else ""
        out.append(f"HRESULT {cls}::{name}({unnamed}) {{ return HookNotImplemented({cpp_string(name)}); }}")
    out.append("")
    unimplemented = []
    for it, m, row in model.members:
        if row["impl"] == "family":
            continue
        n = accessor_name(m)
        hook_name = f"{it['name']}_{n}"
        named = row["hook"]
        used = []
        ns = model.not_supported.get(named)
        if ns is not None:
            body = f"return ReportNotSupported({ns['message']}, {cpp_string(ns['insert'])});"
        elif named in model.shared:
            args = model.shared[named]["args"]
            body = f"return {named}({args});"
            used = [p["cxx_name"] for p in m["params"] if p["cxx_name"] in args]
        elif is_sub_interface_getter(m):
            out_name = m["params"][-1]["cxx_name"]
            body = f"return GetSubInterface({out_name});"
            used = [out_name]
        else:
            body = f"return HookNotImplemented({cpp_string(hook_name)});"
        # A member bound to a shared hook is done once that shared hook is.
        bound_done = named in model.shared and model.shared[named]["impl"] == "family"
        if not is_sub_interface_getter(m) and not bound_done and ns is None:
            unimplemented.append(hook_name)
        params = ", ".join(f"{p['cxx_type']} {p['cxx_name']}" if p["cxx_name"] in used else p["cxx_type"]
                           for p in m["params"])
        out.append(f"HRESULT {cls}::{hook_name}({params}) {{ {body} }}")
    out.append("")
    out.append("// The hooks that still report \"not implemented\", or call a shared hook that does, in slot")
    out.append("// order; the sub-interface getters are complete and not listed.")
    out.append("std::span<const std::string_view> UnimplementedHooks() {")
    if unimplemented:
        out.append("  static constexpr std::string_view kNames[] = {")
        for name in unimplemented:
            out.append(f"      {cpp_string(name)},")
        out.append("  };")
        out.append("  return kNames;")
    else:
        # Every hook is written: an empty list (C++ has no array of no elements).
        out.append("  return {};")
    out.append("}")
    out.append("")
    out.append("}  // namespace vltq")
    out.append("")
    return "\n".join(out)


def forwarders_header(model):
    lib = model.lib
    out = [GENERATED,
           "// The driver object's interface forwarders: one struct per interface whose slots run the",
           "// wrapper steps and call the member's hook (declared here, defined for the object's one",
           "// source in the .inl beside this file), and the object's interface base list.",
           "#pragma once", "",
           f'#include "{lib["header"]}"',
           '#include "platform/com/aggregation.h"',
           '#include "platform/com/errorinfo.h"',
           '#include "platform/com/typelib.h"', "",
           "namespace vltq {", ""]
    for iname in model.by_iface:
        it = model.ifaces[iname]
        out.append("template <class T>")
        out.append(f"struct __{iname} : {iname} {{")
        for bname in base_chain(model, it):
            for m in model.ifaces[bname]["members"]:
                out.append(f"  HRESULT {accessor_name(m)}({signature(m)}) override;")
        for m in it["members"]:
            out.append(f"  HRESULT {accessor_name(m)}({signature(m)}) override;")
        out.append("};")
        out.append("")
    out.append("// The object's COM base: every forwarder, between the two interfaces the object itself")
    out.append("// answers. T is the most-derived class the forwarders call into.")
    bases = [OBJECT_FIRST] + [f"__{i}<T>" for i in model.by_iface] + [OBJECT_LAST]
    out.append("template <class T>")
    out.append("using DriverInterfaces = com::Aggregatable<T, " + ", ".join(bases) + ">;")
    out.append("")
    out.append("}  // namespace vltq")
    out.append("")
    return "\n".join(out)


def base_chain(model, it):
    chain = []
    base = it["base"]
    while base and base not in ("IUnknown", "IDispatch"):
        chain.append(base)
        base = model.ifaces[base]["base"]
    return list(reversed(chain))


def forwarders_inline(model, object_name):
    out = [GENERATED,
           "// The forwarders' slots, the QueryInterface table and the error-info answer. Included once,",
           "// by the driver object's source, after the object's class is complete.",
           "#pragma once", "",
           '#include "driver/core/wrapper.h"',
           '#include "platform/com/no_throw.h"',
           '#include "platform/text/format.h"', ""]
    w = out.append
    w("namespace vltq::members {")
    for it, m, row in model.members:
        n = accessor_name(m)
        kind = {"P": "SimulatedAccessor", "M": "Guarded", "U": "Unguarded"}[row["kind"]]
        access = "Get" if n.startswith("get_") else "Put" if n.startswith("put_") else "None"
        key = row["cache_key"] if row["cache_key"] != "-" else ""
        w(f"inline constexpr MemberInfo k{it['name']}_{n}{{{cpp_string(it['name'])}, {it['name']}::iid, "
          f"{cpp_string(n)}, WrapperKind::{kind}, MemberAccess::{access}, {cpp_string(key)}}};")
    w("}  // namespace vltq::members")
    w("")
    w("namespace vltq {")
    w("")
    for iname in model.by_iface:
        it = model.ifaces[iname]
        for bname in base_chain(model, it):
            for m in model.ifaces[bname]["members"]:
                n = accessor_name(m)
                w("template <class T>")
                w(f"HRESULT __{iname}<T>::{n}({signature(m)}) {{ return static_cast<T*>(this)->__{bname}<T>::{n}({arguments(m)}); }}")
        for m, row in zip(it["members"], model.by_iface[iname]):
            emit_wrapper(w, it, m, row, model.driver_enums)
        w("")
    for iname in model.by_iface:
        w(f"template struct __{iname}<{object_name}>;")
    w("")
    w("// QueryInterface answers exactly these identifiers: the object's two, and the coclass's")
    w("// interfaces in its order. An interface that another coclass interface extends is")
    w("// answered with that interface's pointer (the object holds the base twice).")
    w(f"inline std::span<const com::InterfaceEntry<{object_name}>> DriverInterfaceMap() {{")
    w(f"  using O = {object_name};")
    w(f"  static const com::InterfaceEntry<O> kMap[] = {{")
    w(f"      com::EntryFor<O, {OBJECT_FIRST}>(),")
    for iname in model.order:
        derived = model.derived_in_coclass(iname)
        if derived:
            w(f"      com::EntryAs<O, {derived}>({iname}::iid),")
        else:
            w(f"      com::EntryFor<O, {iname}>(),")
    w(f"      com::EntryFor<O, {OBJECT_LAST}>(),")
    w("  };")
    w("  return kMap;")
    w("}")
    w("")
    w("// Every coclass interface reports errors through error objects.")
    w("inline bool DriverInterfaceSupportsErrorInfo(REFIID riid) {")
    w("  static const IID* const kInterfaces[] = {")
    for iname in model.order:
        w(f"      &{iname}::iid,")
    w("  };")
    w("  for (const IID* iid : kInterfaces) {")
    w("    if (*iid == riid) return true;")
    w("  }")
    w("  return false;")
    w("}")
    w("")
    w("}  // namespace vltq")
    w("")
    return "\n".join(out)


def emit_wrapper(w, it, m, row, driver_enums):
    n = accessor_name(m)
    info = f"vltq::members::k{it['name']}_{n}"
    hook = f"{it['name']}_{n}"
    params = m["params"]
    by_name = {(p["cxx_name"] if p["name"] else "val"): p for p in params}
    kind = row["kind"]
    w("template <class T>")
    w(f"HRESULT __{it['name']}<T>::{n}({signature(m)}) try {{")
    w(f"  T& o = *static_cast<T*>(this);")
    w(f"  vltq::CallFrame<T> f(o, {info});")
    if kind in ("P", "M"):
        w(f"  if (!f.CheckInitialized()) return f.result();")
    w(f"  f.ClearErrorInfo();")
    if not (it["name"] == "IIviDriver" and n == "Initialize"):
        for p in params:
            if is_checked_pointer(p):
                pname = p["cxx_name"]
                shown = pname.lstrip("*")
                w(f"  if (!f.CheckPointer({pname}, {cpp_string(shown)})) return f.result();")
    outputs = [p for p in params if p["direction"] in ("out", "inout")]
    if len(outputs) == 1 and outputs[0]["retval"]:
        value = initial_value(outputs[0], driver_enums)
        if value is not None:
            w(f"  *{outputs[0]['cxx_name']} = {value};")
    # Trace records: the member's parameters, unless the table lists others.
    if row["trace"] == "-":
        stmts = [trace_statement(p) for p in params]
    else:
        stmts = []
        for item in row["trace"].split(","):
            name, _, rest = item.partition(":")
            var = name.lstrip("*")
            p = by_name.get(var)
            if p is None:
                raise GenError(f"{it['name']}.{n}: trace names unknown parameter {name}")
            if name.startswith("*"):
                stmts.append(f"t.InByValue({cpp_string(name)}, {var});")
            else:
                stmts.append(f"t.In({cpp_string(name)}, {var});")
    if stmts:
        w(f"  auto trace = f.Trace([&](vltq::CMethodTrace& t) {{ {' '.join(stmts)} }});")
    else:
        w(f"  auto trace = f.Trace([](vltq::CMethodTrace&) {{}});")
    if kind == "P":
        if n.startswith("get_"):
            out = params[-1]["cxx_name"]
            default = row["sim_default"]
            vt = row["value_type"]
            literal = {"double": "double(" + default + ")", "long": "LONG(" + default + ")",
                       "bool": "VARIANT_BOOL(" + ("VARIANT_TRUE" if default == "true" else "VARIANT_FALSE") + ")",
                       "byte": "BYTE(" + default + ")", "bstr": "std::u16string_view()"}
            lit = literal.get(value_category(vt))
            if value_category(vt) == "long":
                lit = "LONG(" + default + ")"
            w(f"  if (f.Simulating()) return f.SimulatedGet({out}, vltq::DefaultMapFor<&{info}>({lit}), vltq::CacheKeyFor<&{info}>());")
        else:
            value = params[-1]["cxx_name"]
            w(f"  if (f.Simulating()) return f.SimulatedPut({value}, vltq::CacheKeyFor<&{info}>());")
    # A table-driven setter's value needs a row in its table before the hook may run.
    for table, param in enum_checks(row["command"]):
        w(f"  if (!f.CheckEnumCommand(vltq::EnumTable::{table}, static_cast<int32_t>({param}), "
          f"{cpp_string(param)})) return f.result();")
    command = command_lambda(row["command"], by_name)
    args = arguments(m)
    if command is None:
        w(f"  return f.CallHook([&] {{ return o.{hook}({args}); }});")
    else:
        w(f"  return f.CallHook([&] {{ return {command}; }}, [&] {{ return o.{hook}({args}); }});")
    w(f"}} catch (...) {{")
    w(f"  return com::CurrentExceptionResult();")
    w(f"}}")


def main(argv=None):
    ap = argparse.ArgumentParser(description="Generate the driver object's interface wrappers and hooks.")
    ap.add_argument("listing")
    ap.add_argument("members")
    ap.add_argument("--families", required=True)
    ap.add_argument("--shared", required=True)
    ap.add_argument("--not-supported", required=True)
    ap.add_argument("--out-dir", required=True)
    ap.add_argument("--coclass", required=True)
    ap.add_argument("--object", required=True)
    args = ap.parse_args(argv)
    try:
        with open(args.listing, encoding="utf-8") as f:
            listing = json.load(f)
        files = generate(listing, read_table(args.members), read_families(args.families),
                         read_shared(args.shared), read_not_supported(args.not_supported), args.coclass,
                         args.object)
    except (GenError, OSError, KeyError, ValueError) as e:
        print(f"{args.members}: error: {e}", file=sys.stderr)
        return 1
    for rel, text in files.items():
        write_if_changed(os.path.join(args.out_dir, rel), text)
    return 0


def write_if_changed(path, text):
    """Writes atomically, and only when the text differs, so that an unchanged family
    header does not rebuild the sources that include it."""
    try:
        with open(path, encoding="utf-8", newline="\n") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".wrapgen-")
    with os.fdopen(fd, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, path)


if __name__ == "__main__":
    sys.exit(main())
