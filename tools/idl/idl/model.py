"""What a description declares: libraries, enumerations, interfaces, members, coclasses.

The parser fills these from the source; the resolver links names to definitions and
checks them; the emitters only read them.
"""


class Attr:
    """One attribute in a [...] list: a name and, when written, its raw argument text."""

    __slots__ = ("name", "arg", "where")

    def __init__(self, name, arg, where):
        self.name = name
        self.arg = arg
        self.where = where


class Attrs:
    """An attribute list in source order."""

    def __init__(self, items=None):
        self.items = list(items or [])

    def has(self, name):
        return any(a.name == name for a in self.items)

    def get(self, name):
        for a in self.items:
            if a.name == name:
                return a
        return None

    def all(self, name):
        return [a for a in self.items if a.name == name]

    def names(self):
        return [a.name for a in self.items]


class Custom:
    """custom(guid, value): value is a str or an int."""

    __slots__ = ("guid", "value")

    def __init__(self, guid, value):
        self.guid = guid
        self.value = value


class TypeRef:
    """A written type: a base name (or a SAFEARRAY of an element type) and pointer depth."""

    def __init__(self, name, where, pointers=0, element=None):
        self.name = name            # 'double', 'unsigned char', 'IFoo', 'SAFEARRAY', ...
        self.where = where
        self.pointers = pointers
        self.element = element      # TypeRef of the SAFEARRAY element
        self.target = None          # resolved: Builtin, EnumDef or InterfaceDef

    def text(self):
        base = f"SAFEARRAY({self.element.text()})" if self.element else self.name
        return base + "*" * self.pointers


class Param:
    def __init__(self, name, type_, attrs, where):
        self.name = name            # None when unnamed
        self.type = type_
        self.attrs = attrs
        self.where = where
        self.direction = "in"       # 'in', 'out', 'inout'
        self.retval = False
        self.optional = False
        self.defaultvalue = None    # raw text of defaultvalue(...)
        self.lcid = False


class Member:
    def __init__(self, name, attrs, where):
        self.name = name
        self.attrs = attrs
        self.where = where
        self.params = []
        self.kind = "method"        # 'method', 'propget', 'propput', 'propputref'
        self.id = None
        self.helpstring = None
        self.helpcontext = None
        self.custom = []
        self.flags = 0              # FUNCFLAG_* bits

    @property
    def cxx_name(self):
        prefix = {"propget": "get_", "propput": "put_", "propputref": "putref_"}.get(self.kind, "")
        return prefix + self.name


class Definition:
    """Something with a name that a library can describe."""

    kind = None

    def __init__(self, name, attrs, where):
        self.name = name
        self.attrs = attrs
        self.where = where
        self.uuid = None
        self.helpstring = None
        self.helpcontext = None
        self.custom = []
        self.version = (0, 0)
        self.flags = 0              # TYPEFLAG_* bits
        self.library = None         # the Library whose file defines it
        self.in_library_block = False
        self.order = 0              # position in its file


class EnumValue:
    def __init__(self, name, value_text, attrs, where):
        self.name = name
        self.value_text = value_text
        self.attrs = attrs
        self.where = where
        self.value = None
        self.helpstring = None
        self.helpcontext = None
        self.custom = []


class EnumDef(Definition):
    kind = "enum"

    def __init__(self, name, attrs, where):
        super().__init__(name, attrs, where)
        self.values = []


class InterfaceDef(Definition):
    kind = "interface"

    def __init__(self, name, attrs, where):
        super().__init__(name, attrs, where)
        self.base_name = None
        self.base_where = None
        self.base = None            # InterfaceDef or Builtin interface
        self.members = []
        self.oleautomation = False
        self.dual = False

    def slots_before(self):
        """Number of virtual slots inherited from the base chain."""
        if self.base is None:
            return 0
        return self.base.slots_before() + len(self.base.members)


class CoclassItem:
    def __init__(self, name, attrs, where):
        self.name = name
        self.attrs = attrs
        self.where = where
        self.target = None          # InterfaceDef
        self.flags = 0              # IMPLTYPEFLAG_* bits


class CoclassDef(Definition):
    kind = "coclass"

    def __init__(self, name, attrs, where):
        super().__init__(name, attrs, where)
        self.items = []


class Import:
    def __init__(self, name, where):
        self.name = name
        self.where = where
        self.library = None         # resolved Library


class Library:
    """One compiled description: its library block and everything its file defines."""

    def __init__(self, path):
        self.path = path
        self.name = None
        self.attrs = Attrs()
        self.where = None
        self.uuid = None
        self.version = (0, 0)
        self.lcid = 0
        self.helpstring = None
        self.helpfile = None
        self.helpcontext = None
        self.custom = []
        self.flags = 0              # LIBFLAG_* bits
        self.imports = []           # importlib(...) in order
        self.definitions = []       # every enum, interface, coclass of the file, in order
        self.forwards = []          # (name, where) of forward declarations
        self.typeinfos = []         # what the type library describes, in order
        self.cpp_header = None      # hand-written header that stands for this library
        self.builtin = False

    def stem(self):
        import os
        return os.path.splitext(os.path.basename(self.path))[0]
