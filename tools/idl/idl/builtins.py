"""Types every description knows without importing them: the automation base types and
the standard OLE library (stdole2.tlb) with IUnknown and IDispatch.
"""

from .errors import Where
from .model import InterfaceDef, Library, Member


class Builtin:
    """A base type: its C++ spelling and its type-data code."""

    kind = "builtin"

    def __init__(self, name, cxx, code, scalar=True):
        self.name = name
        self.cxx = cxx
        self.code = code          # the VARTYPE name the type data uses (see typedata)
        self.scalar = scalar


# Written type name -> (C++ type, type-data code). `long` is 32 bits.
_TABLE = [
    ("double", "double", "r8"),
    ("float", "float", "r4"),
    ("long", "LONG", "i4"),
    ("signed long", "LONG", "i4"),
    ("LONG", "LONG", "i4"),
    ("int", "INT", "int"),
    ("signed int", "INT", "int"),
    ("INT", "INT", "int"),
    ("short", "SHORT", "i2"),
    ("signed short", "SHORT", "i2"),
    ("SHORT", "SHORT", "i2"),
    ("unsigned long", "ULONG", "ui4"),
    ("ULONG", "ULONG", "ui4"),
    ("DWORD", "DWORD", "ui4"),
    ("unsigned int", "UINT", "uint"),
    ("UINT", "UINT", "uint"),
    ("unsigned short", "USHORT", "ui2"),
    ("USHORT", "USHORT", "ui2"),
    ("unsigned char", "BYTE", "ui1"),
    ("BYTE", "BYTE", "ui1"),
    ("VARIANT_BOOL", "VARIANT_BOOL", "bool"),
    ("BSTR", "BSTR", "bstr"),
    ("VARIANT", "VARIANT", "variant"),
    ("HRESULT", "HRESULT", "hresult"),
    ("SCODE", "HRESULT", "error"),
]

TYPES = {name: Builtin(name, cxx, code) for name, cxx, code in _TABLE}


class BuiltinInterface(InterfaceDef):
    """IUnknown / IDispatch: known by name, slot count and identifier only."""

    def __init__(self, name, uuid, slots, base=None):
        super().__init__(name, None, Where("stdole2.tlb", 0))
        self.uuid = uuid
        self.base = base
        self.builtin = True
        self.own_slots = slots
        # Placeholder members so that slot arithmetic counts the inherited slots.
        self.members = [Member(f"slot{i}", None, self.where) for i in range(slots)]


def make_stdole():
    lib = Library("stdole2.tlb")
    lib.name = "stdole"
    lib.uuid = "00020430-0000-0000-C000-000000000046"
    lib.version = (2, 0)
    lib.builtin = True
    unknown = BuiltinInterface("IUnknown", "00000000-0000-0000-C000-000000000046", 3)
    dispatch = BuiltinInterface("IDispatch", "00020400-0000-0000-C000-000000000046", 4, base=unknown)
    for d in (unknown, dispatch):
        d.library = lib
        d.in_library_block = True
    lib.definitions = [unknown, dispatch]
    lib.typeinfos = [unknown, dispatch]
    return lib


STDOLE_FILES = {"stdole2.tlb", "stdole32.tlb"}
