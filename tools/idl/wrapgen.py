#!/usr/bin/env python3
"""The wrapper generator: turns the driver's member table and the compiled interface
listing into the C++ of the driver object's interface wrappers.

    wrapgen.py LISTING.json MEMBERS.tsv --out WRAPPERS.h --coclass NAME

The member table gives, per member, what a type library does not hold: the wrapper
kind, the cache key, the simulated default, the prepared command and the hook. The
listing gives every interface and member with its C++ signature. The output holds:
  - one `vltq::MemberInfo` per member (names, interface identifier, kind, cache key);
  - `vltq::CDriverHooks`, the driver object's hooks as virtual operations whose
    defaults report "not implemented" (or call the shared default hook the table
    names), for the driver object to override;
  - one forwarder struct `__<Interface><T>` per interface, whose slots run the
    wrapper steps through `vltq::CallFrame` and call the member's hook;
  - `vltq::UnimplementedHooks<Impl>()`, the hooks `Impl` does not override yet.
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

# The shared default hooks of the instrument interfaces, by the way the member passes
# its arguments on.
SHARED_HOOKS = {
    "SendPreparedCommand": ("", ""),
    "SendPreparedActionCommand": ("", ""),
    "QueryPreparedDouble": ("double* val", "val"),
    "QueryPreparedLong": ("LONG* val", "reinterpret_cast<LONG*>(val)"),
    "QueryPreparedMegahertz": ("double* val", "val"),
    "QueryPreparedMicroseconds": ("double* val", "val"),
    "QueryPreparedMilliseconds": ("double* val", "val"),
}


class GenError(Exception):
    pass


def read_members(path):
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


def value_category(value_type):
    if value_type.startswith("enum:"):
        return "long"
    return value_type


def generate(listing, rows, coclass_name):
    ifaces = interfaces_by_name(listing)
    lib = listing["library"]
    coclass = next((c for c in lib["coclasses"] if c["name"] == coclass_name), None)
    if coclass is None:
        raise GenError(f"no coclass {coclass_name} in the listing")
    driver_enums = {e["name"] for e in lib["enums"]}

    order = [c["name"] if isinstance(c, dict) else c for c in coclass["interfaces"]]
    # Interfaces whose slots other interfaces inherit are implemented once, by their
    # own forwarder; both must be in the table.
    by_iface = collections.OrderedDict()
    for row in rows:
        by_iface.setdefault(row["interface"], []).append(row)

    OWN_INTERFACES.clear()
    OWN_INTERFACES.update(by_iface)
    counts = collections.Counter()
    problems = []
    members = []  # (iface, member listing, row)
    for iname, irows in by_iface.items():
        it = ifaces.get(iname)
        if it is None:
            problems.append(f"member table line {irows[0]['line']}: unknown interface {iname}")
            continue
        own = [(accessor_name(m), m) for m in it["members"]]
        names = [n for n, _ in own]
        table_names = [r["member"] for r in irows]
        if names != table_names:
            problems.append(f"{iname}: member table order {table_names} differs from the description {names}")
            continue
        for (n, m), row in zip(own, irows):
            members.append((it, m, row))
            counts["members"] += 1
            counts["kind:" + row["kind"]] += 1
            if row["kind"] == "P":
                access = "get" if n.startswith("get_") else "put"
                counts["P:" + access] += 1
                counts[f"{access}:{value_category(row['value_type'])}"] += 1
    for name in order:
        if name not in by_iface:
            problems.append(f"coclass interface {name} has no members in the member table")
    for key, want in EXPECTED.items():
        if counts[key] != want:
            problems.append(f"count {key}: {counts[key]}, expected {want}")
    if problems:
        raise GenError("\n".join(problems))

    out = []
    w = out.append
    w("// The driver object's interface wrappers, generated by tools/idl/wrapgen.py from the")
    w("// member table and the interface descriptions. Do not edit: change the table and rebuild.")
    w("#pragma once")
    w("")
    w("#include <string>")
    w("#include <string_view>")
    w("#include <type_traits>")
    w("#include <vector>")
    w("")
    w(f'#include "{lib["header"]}"')
    w('#include "driver/core/wrapper.h"')
    w('#include "platform/text/format.h"')
    w("")

    # Member descriptions.
    w("namespace vltq::members {")
    for it, m, row in members:
        n = accessor_name(m)
        kind = {"P": "SimulatedAccessor", "M": "Guarded", "U": "Unguarded"}[row["kind"]]
        access = "Get" if n.startswith("get_") else "Put" if n.startswith("put_") else "None"
        key = row["cache_key"] if row["cache_key"] != "-" else ""
        w(f"inline constexpr MemberInfo k{it['name']}_{n}{{{cpp_string(it['name'])}, {it['name']}::iid, "
          f"{cpp_string(n)}, WrapperKind::{kind}, MemberAccess::{access}, {cpp_string(key)}}};")
    w("")
    w("// Every member, in the order of the coclass and of each interface's slots.")
    w("inline constexpr const MemberInfo* kAllMembers[] = {")
    for it, m, row in members:
        w(f"    &k{it['name']}_{accessor_name(m)},")
    w("};")
    w("}  // namespace vltq::members")
    w("")

    # Hooks.
    w("namespace vltq {")
    w("")
    w("// The driver object's implementation hooks, one per member, in slot order. A hook that")
    w("// no part of the driver implements yet reports that it is not implemented.")
    w("class CDriverHooks {")
    w(" public:")
    w("  virtual ~CDriverHooks() = default;")
    w("")
    w("  // The shared default hooks that members of the instrument interfaces name.")
    for hook, (params, _) in SHARED_HOOKS.items():
        params = f"[[maybe_unused]] {params}" if params else ""
        w(f"  virtual HRESULT {hook}({params}) {{ return HookNotImplemented({cpp_string(hook)}); }}")
    w("")
    for it, m, row in members:
        n = accessor_name(m)
        hook_name = f"{it['name']}_{n}"
        named = row["hook"]
        if named in SHARED_HOOKS:
            _, args = SHARED_HOOKS[named]
            body = f"return {named}({args});"
        elif is_sub_interface_getter(m):
            body = f"return GetSubInterface({m['params'][-1]['cxx_name']});"
        else:
            body = f"return HookNotImplemented({cpp_string(hook_name)});"
        unused = "".join(f" (void){p['cxx_name']};" for p in m["params"])
        w(f"  virtual HRESULT {hook_name}({signature(m)}) {{{unused} {body} }}")
    w("")
    w(" protected:")
    w("  // Reports that a hook is not implemented (E_NOTIMPL with an error description).")
    w("  virtual HRESULT HookNotImplemented(const char* hook) = 0;")
    w("  // QueryInterface of the driver object itself, for the sub-interface getters.")
    w("  virtual HRESULT QuerySelf(REFIID riid, void** ppv) = 0;")
    w("  template <class I>")
    w("  HRESULT GetSubInterface(I** out) { return QuerySelf(I::iid, reinterpret_cast<void**>(out)); }")
    w("};")
    w("")

    # Forwarders.
    w("// One forwarder per interface: each slot runs the wrapper steps and calls the hook.")
    for iname in by_iface:
        w(f"template <class T>")
        w(f"struct __{iname};")
    w("")
    for iname in by_iface:
        it = ifaces[iname]
        w(f"template <class T>")
        w(f"struct __{iname} : {iname} {{")
        base = it["base"]
        chain = []
        while base and base not in ("IUnknown", "IDispatch"):
            chain.append(base)
            base = ifaces[base]["base"]
        for bname in reversed(chain):
            for m in ifaces[bname]["members"]:
                n = accessor_name(m)
                w(f"  HRESULT {n}({signature(m)}) override {{ return static_cast<T*>(this)->__{bname}<T>::{n}({arguments(m)}); }}")
        for m, row in zip(it["members"], by_iface[iname]):
            emit_wrapper(w, it, m, row, driver_enums)
        w("};")
        w("")

    # Unimplemented hooks.
    w("// The hooks that Impl does not override yet, in slot order (a hook declared in Impl")
    w("// has Impl as its class; an inherited one keeps CDriverHooks). The sub-interface")
    w("// getters are complete in CDriverHooks itself and are not listed.")
    w("template <class Impl>")
    w("std::vector<std::string_view> UnimplementedHooks() {")
    w("  std::vector<std::string_view> names;")
    for it, m, row in members:
        hook_name = f"{it['name']}_{accessor_name(m)}"
        if is_sub_interface_getter(m):
            continue
        w(f"  if (std::is_same_v<decltype(&Impl::{hook_name}), decltype(&CDriverHooks::{hook_name})>) names.push_back({cpp_string(hook_name)});")
    w("  return names;")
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
    w(f"  HRESULT {n}({signature(m)}) override try {{")
    w(f"    T& o = *static_cast<T*>(this);")
    w(f"    vltq::CallFrame<T> f(o, {info});")
    if kind in ("P", "M"):
        w(f"    if (!f.CheckInitialized()) return f.result();")
    w(f"    f.ClearErrorInfo();")
    if not (it["name"] == "IIviDriver" and n == "Initialize"):
        for p in params:
            if is_checked_pointer(p):
                pname = p["cxx_name"]
                shown = pname.lstrip("*")
                w(f"    if (!f.CheckPointer({pname}, {cpp_string(shown)})) return f.result();")
    outputs = [p for p in params if p["direction"] in ("out", "inout")]
    if len(outputs) == 1 and outputs[0]["retval"]:
        value = initial_value(outputs[0], driver_enums)
        if value is not None:
            w(f"    *{outputs[0]['cxx_name']} = {value};")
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
        w(f"    auto trace = f.Trace([&](vltq::CMethodTrace& t) {{ {' '.join(stmts)} }});")
    else:
        w(f"    auto trace = f.Trace([](vltq::CMethodTrace&) {{}});")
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
            w(f"    if (f.Simulating()) return f.SimulatedGet({out}, vltq::DefaultMapFor<&{info}>({lit}), vltq::CacheKeyFor<&{info}>());")
        else:
            value = params[-1]["cxx_name"]
            w(f"    if (f.Simulating()) return f.SimulatedPut({value}, vltq::CacheKeyFor<&{info}>());")
    command = command_lambda(row["command"], by_name)
    args = arguments(m)
    if command is None:
        w(f"    return f.CallHook([&] {{ return o.{hook}({args}); }});")
    else:
        w(f"    return f.CallHook([&] {{ return {command}; }}, [&] {{ return o.{hook}({args}); }});")
    w(f"  }} catch (...) {{")
    w(f"    return vltq::ExceptionResult();")
    w(f"  }}")


def main(argv=None):
    ap = argparse.ArgumentParser(description="Generate the driver object's interface wrappers.")
    ap.add_argument("listing")
    ap.add_argument("members")
    ap.add_argument("--out", required=True)
    ap.add_argument("--coclass", required=True)
    args = ap.parse_args(argv)
    try:
        with open(args.listing, encoding="utf-8") as f:
            listing = json.load(f)
        text = generate(listing, read_members(args.members), args.coclass)
    except (GenError, OSError, KeyError, ValueError) as e:
        print(f"{args.members}: error: {e}", file=sys.stderr)
        return 1
    folder = os.path.dirname(os.path.abspath(args.out))
    os.makedirs(folder, exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".wrapgen-")
    with os.fdopen(fd, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
