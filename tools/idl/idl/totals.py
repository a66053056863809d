"""Checks of the counts a library must have, read from a table file:

    # comment
    <check>              <name>        <expected>

checks: typeinfos, enums, interfaces, coclasses, members (all '*': counts of the
compiled library itself, members being every accessor and method of its own
interfaces), coclass-interfaces <coclass>, coclass-members <coclass> (the members of
every interface the coclass lists, imported ones included), interface-members
<interface>. Every difference is reported, not only the first.
"""

from .errors import IdlError
from .model import CoclassDef, EnumDef, InterfaceDef

CHECKS = ("typeinfos", "enums", "interfaces", "coclasses", "members",
          "coclass-interfaces", "coclass-members", "interface-members")


def read_table(path):
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        raise IdlError(path, 0, f"cannot read the totals table: {e.strerror}") from None
    rows = []
    for n, line in enumerate(text.splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        cols = line.split()
        if len(cols) != 3 or cols[0] not in CHECKS or not cols[2].isdigit():
            raise IdlError(path, n, f"expected '<check> <name> <count>' with a check among {', '.join(CHECKS)}")
        rows.append((n, cols[0], cols[1], int(cols[2])))
    return rows


def _find(lib, cls, name):
    for d in lib.typeinfos:
        if isinstance(d, cls) and d.name == name:
            return d
    return None


def actual(lib, check, name):
    """The count for one row, or a reason why it cannot be had."""
    own = lib.typeinfos
    if check == "typeinfos":
        return len(own), "type descriptions"
    if check == "enums":
        return sum(isinstance(d, EnumDef) for d in own), "enumerations"
    if check == "interfaces":
        return sum(isinstance(d, InterfaceDef) for d in own), "interfaces"
    if check == "coclasses":
        return sum(isinstance(d, CoclassDef) for d in own), "coclasses"
    if check == "members":
        return sum(len(d.members) for d in own if isinstance(d, InterfaceDef)), "members in its own interfaces"
    if check in ("coclass-interfaces", "coclass-members"):
        c = _find(lib, CoclassDef, name)
        if c is None:
            return None, f"has no coclass '{name}'"
        if check == "coclass-interfaces":
            return len(c.items), f"interfaces listed by coclass {name}"
        return sum(len(i.target.members) for i in c.items), f"members in the interfaces of coclass {name}"
    itf = _find(lib, InterfaceDef, name)
    if itf is None:
        return None, f"has no interface '{name}'"
    return len(itf.members), f"members in {name}"


def check(lib, path):
    """Returns the list of differences as IdlErrors (empty when every count matches)."""
    problems = []
    for line, what, name, expected in read_table(path):
        count, label = actual(lib, what, name)
        if count is None:
            problems.append(IdlError(path, line, f"{lib.path}: library {lib.name} {label}"))
        elif count != expected:
            problems.append(IdlError(path, line, f"{lib.path}: library {lib.name} has {count} {label}, expected {expected}"))
    return problems
