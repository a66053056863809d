"""Syntax of the description language: a file becomes one Library with its definitions.

Only the shape is checked here (what may follow what); names, types and attribute
values are checked by the resolver.
"""

from .errors import Where
from .lexer import Lexer
from .model import (Attr, Attrs, CoclassDef, CoclassItem, EnumDef, EnumValue, Import,
                    InterfaceDef, Library, Member, Param, TypeRef)

# System files that MIDL descriptions import for the automation types; those types
# are built in here.
SYSTEM_IMPORTS = {"oaidl.idl", "ocidl.idl", "objidl.idl", "unknwn.idl", "wtypes.idl",
                  "oleidl.idl", "servprov.idl", "urlmon.idl"}

# Words that combine into one built-in type name.
TYPE_MODIFIERS = {"unsigned", "signed"}
SIZED_TYPES = {"char", "short", "long", "int", "hyper", "__int64"}


class Parser:
    def __init__(self, path, source):
        self.path = path
        self.lex = Lexer(path, source)
        self.lib = Library(path)
        self.order = 0

    # -- helpers -----------------------------------------------------------------

    def where(self, tok):
        return Where(self.path, tok.line)

    def error(self, tok, message):
        return self.where(tok).error(message)

    def describe(self, tok):
        if tok.kind == "eof":
            return "end of file"
        if tok.kind == "string":
            return f"string {tok.text}"
        return f"'{tok.text}'"

    def expect(self, text, what=None):
        before = self.lex.last_line
        tok = self.lex.next()
        if tok.text != text or tok.kind not in ("punct", "ident"):
            # A missing ';' or ')' belongs to the line it should have closed.
            line = before if text in (";", ")", "]", "}") else tok.line
            raise Where(self.path, line).error(f"expected '{text}'{' ' + what if what else ''}, found {self.describe(tok)}")
        return tok

    def expect_ident(self, what):
        tok = self.lex.next()
        if tok.kind != "ident":
            raise self.error(tok, f"expected {what}, found {self.describe(tok)}")
        return tok

    def accept(self, text):
        tok = self.lex.peek()
        if tok.text == text and tok.kind in ("punct", "ident"):
            return self.lex.next()
        return None

    def add_definition(self, d, in_library):
        d.in_library_block = in_library
        d.order = self.order
        d.library = self.lib
        self.order += 1
        self.lib.definitions.append(d)

    # -- attributes ---------------------------------------------------------------

    def attributes(self):
        """[name, name(args), ...] when the next token is '['; else an empty list."""
        if not self.accept("["):
            return Attrs()
        items = []
        while True:
            name = self.expect_ident("an attribute name")
            arg = None
            if self.lex.peek().text == "(" and self.lex.peek().kind == "punct":
                open_tok = self.lex.next()
                arg = self.lex.raw_until_close(open_tok.line)
            items.append(Attr(name.text, arg, self.where(name)))
            tok = self.lex.next()
            if tok.text == "]" and tok.kind == "punct":
                return Attrs(items)
            if tok.text != "," or tok.kind != "punct":
                raise self.error(tok, f"expected ',' or ']' in the attribute list, found {self.describe(tok)}")

    # -- file level -----------------------------------------------------------------

    def parse(self):
        while True:
            tok = self.lex.peek()
            if tok.kind == "eof":
                break
            if tok.text == "import" and tok.kind == "ident":
                self.import_statement()
                continue
            if tok.text == ";" and tok.kind == "punct":
                self.lex.next()
                continue
            attrs = self.attributes()
            tok = self.lex.peek()
            if tok.kind == "ident" and tok.text == "library":
                self.library(attrs)
            else:
                self.declaration(attrs, in_library=False)
        if self.lib.name is None:
            raise self.lib_error("the file has no library block")
        return self.lib

    def lib_error(self, message):
        return Where(self.path, 0).error(message)

    def import_statement(self):
        kw = self.lex.next()
        while True:
            tok = self.lex.next()
            if tok.kind != "string":
                raise self.error(tok, f"expected a file name in quotes after 'import', found {self.describe(tok)}")
            if tok.value.lower() not in SYSTEM_IMPORTS:
                raise self.error(tok, f"import \"{tok.value}\": only the system files ({', '.join(sorted(SYSTEM_IMPORTS))}) "
                                      "can be imported; use importlib(\"<name>.dll\") inside the library block")
            if not self.accept(","):
                break
        self.expect(";", "after the import statement")
        return kw

    def library(self, attrs):
        kw = self.lex.next()
        if self.lib.name is not None:
            raise self.error(kw, f"a second library block; '{self.lib.name}' is already described in this file")
        name = self.expect_ident("the library name")
        self.lib.name = name.text
        self.lib.attrs = attrs
        self.lib.where = self.where(name)
        self.expect("{", "to open the library block")
        while True:
            tok = self.lex.peek()
            if tok.kind == "eof":
                raise self.error(tok, f"library '{name.text}' is not closed with '}}'")
            if tok.text == "}" and tok.kind == "punct":
                self.lex.next()
                break
            if tok.text == ";" and tok.kind == "punct":
                self.lex.next()
                continue
            if tok.text == "importlib" and tok.kind == "ident":
                self.importlib()
                continue
            if tok.text == "import" and tok.kind == "ident":
                raise self.error(tok, "'import' belongs outside the library block; use importlib(...) inside it")
            inner_attrs = self.attributes()
            self.declaration(inner_attrs, in_library=True)
        self.accept(";")

    def importlib(self):
        self.lex.next()
        self.expect("(", "after importlib")
        tok = self.lex.next()
        if tok.kind != "string":
            raise self.error(tok, f"expected a library file name in quotes, found {self.describe(tok)}")
        self.expect(")", "after the importlib file name")
        self.expect(";", "after importlib(...)")
        self.lib.imports.append(Import(tok.value, self.where(tok)))

    def declaration(self, attrs, in_library):
        tok = self.lex.peek()
        if tok.kind == "ident" and tok.text == "typedef":
            self.typedef(attrs, in_library)
        elif tok.kind == "ident" and tok.text == "enum":
            self.lex.next()
            self.enum_body(attrs, in_library, self.expect_ident("the enumeration name"), typedef=False)
        elif tok.kind == "ident" and tok.text == "interface":
            self.interface(attrs, in_library)
        elif tok.kind == "ident" and tok.text == "coclass":
            if not in_library:
                raise self.error(tok, "a coclass must be declared inside the library block")
            self.coclass(attrs)
        elif tok.kind == "ident" and tok.text in ("dispinterface", "module", "struct", "union"):
            raise self.error(tok, f"'{tok.text}' declarations are not supported by this compiler")
        elif tok.kind == "ident" and tok.text == "library":
            raise self.error(tok, "a library block cannot be nested")
        else:
            raise self.error(tok, f"expected a declaration (typedef, enum, interface, coclass), found {self.describe(tok)}")

    # -- enumerations ------------------------------------------------------------------

    def typedef(self, attrs, in_library):
        self.lex.next()
        if attrs.items:
            raise self.error(self.lex.peek(), "attributes of a typedef go after the word 'typedef'")
        attrs = self.attributes()
        tok = self.lex.next()
        if tok.kind != "ident" or tok.text != "enum":
            raise self.error(tok, f"only 'typedef enum' is supported, found {self.describe(tok)}")
        tag = None
        if self.lex.peek().kind == "ident":
            tag = self.lex.next()
        self.enum_body(attrs, in_library, tag, typedef=True)

    def enum_body(self, attrs, in_library, tag, typedef):
        open_tok = self.expect("{", "to open the enumeration")
        values = []
        while True:
            if self.accept("}"):
                break
            vattrs = self.attributes()
            name = self.expect_ident("an enumerator name")
            value_text = None
            if self.accept("="):
                value_text = self.constant_expression()
            values.append(EnumValue(name.text, value_text, vattrs, self.where(name)))
            tok = self.lex.next()
            if tok.kind == "punct" and tok.text == "}":
                break
            if tok.kind != "punct" or tok.text != ",":
                raise self.error(tok, f"expected ',' or '}}' after enumerator '{name.text}', found {self.describe(tok)}")
        # typedef enum [tag] {...} Name;  names the type Name; enum Name {...};  names it Name.
        if typedef:
            name = self.expect_ident("the enumeration's type name after '}'")
        elif tag is None:
            raise self.error(open_tok, "the enumeration needs a name")
        else:
            name = tag
        self.expect(";", "after the enumeration")
        e = EnumDef(name.text, attrs, self.where(name))
        e.tag = tag.text if tag is not None else None
        e.values = values
        self.add_definition(e, in_library)

    def constant_expression(self):
        """An enumerator value: an optionally signed integer literal (or a name)."""
        parts = []
        tok = self.lex.peek()
        while not (tok.kind == "punct" and tok.text in ",}") and tok.kind != "eof":
            parts.append(self.lex.next())
            tok = self.lex.peek()
        if not parts:
            raise self.error(tok, f"expected a value after '=', found {self.describe(tok)}")
        return (" ".join(p.text for p in parts), parts[0].line)

    # -- interfaces ------------------------------------------------------------------

    def interface(self, attrs, in_library):
        self.lex.next()
        name = self.expect_ident("the interface name")
        if self.accept(";"):
            if attrs.items:
                raise self.error(name, f"forward declaration of '{name.text}' cannot carry attributes")
            self.lib.forwards.append((name.text, self.where(name)))
            return
        itf = InterfaceDef(name.text, attrs, self.where(name))
        if self.accept(":"):
            base = self.expect_ident("the base interface name after ':'")
            itf.base_name = base.text
            itf.base_where = self.where(base)
        self.expect("{", f"to open interface '{name.text}'")
        while not self.accept("}"):
            if self.lex.peek().kind == "eof":
                raise self.error(self.lex.peek(), f"interface '{name.text}' is not closed with '}}'")
            itf.members.append(self.member())
        self.accept(";")
        self.add_definition(itf, in_library)

    def member(self):
        attrs = self.attributes()
        ret = self.type_ref()
        name = self.expect_ident("the member name")
        m = Member(name.text, attrs, self.where(name))
        m.return_type = ret
        self.expect("(", f"to open the parameter list of '{name.text}'")
        if not self.accept(")"):
            tok = self.lex.peek()
            if tok.kind == "ident" and tok.text == "void":
                self.lex.next()
                if self.lex.peek().text == "*":
                    raise self.error(tok, "void* parameters are not supported")
                self.expect(")", "after 'void'")
            else:
                while True:
                    m.params.append(self.param())
                    tok = self.lex.next()
                    if tok.kind == "punct" and tok.text == ")":
                        break
                    if tok.kind != "punct" or tok.text != ",":
                        raise self.error(tok, f"expected ',' or ')' in the parameters of '{name.text}', found {self.describe(tok)}")
        self.expect(";", f"after the declaration of '{name.text}'")
        return m

    def param(self):
        attrs = self.attributes()
        first = self.lex.peek()
        t = self.type_ref()
        name = None
        tok = self.lex.peek()
        if tok.kind == "ident":
            name = self.lex.next().text
        if self.lex.peek().text == "[":
            raise self.error(self.lex.peek(), "array parameters are not supported; use SAFEARRAY(type)*")
        return Param(name, t, attrs, self.where(first))

    def type_ref(self):
        tok = self.expect_ident("a type")
        where = self.where(tok)
        if tok.text == "const":
            tok = self.expect_ident("a type after 'const'")
        if tok.text == "SAFEARRAY":
            self.expect("(", "after SAFEARRAY")
            element = self.type_ref()
            self.expect(")", "after the SAFEARRAY element type")
            t = TypeRef("SAFEARRAY", where, element=element)
        elif tok.text in TYPE_MODIFIERS:
            nxt = self.lex.peek()
            if nxt.kind == "ident" and nxt.text in SIZED_TYPES:
                self.lex.next()
                name = f"{tok.text} {nxt.text}"
                if nxt.text == "long" and self.lex.peek().text == "long":
                    raise self.error(nxt, "'long long' is not supported; use hyper")
                t = TypeRef(name, where)
            else:
                t = TypeRef(f"{tok.text} int", where)
        else:
            t = TypeRef(tok.text, where)
        while self.accept("*"):
            t.pointers += 1
        return t

    # -- coclasses -------------------------------------------------------------------

    def coclass(self, attrs):
        self.lex.next()
        name = self.expect_ident("the coclass name")
        c = CoclassDef(name.text, attrs, self.where(name))
        self.expect("{", f"to open coclass '{name.text}'")
        while not self.accept("}"):
            iattrs = self.attributes()
            kw = self.lex.next()
            if kw.kind != "ident" or kw.text not in ("interface", "dispinterface"):
                raise self.error(kw, f"expected 'interface' in coclass '{name.text}', found {self.describe(kw)}")
            if kw.text == "dispinterface":
                raise self.error(kw, "dispinterfaces are not supported by this compiler")
            iname = self.expect_ident("an interface name")
            self.expect(";", f"after interface '{iname.text}'")
            c.items.append(CoclassItem(iname.text, iattrs, self.where(iname)))
        self.accept(";")
        self.add_definition(c, True)


def parse_file(path, source):
    return Parser(path, source).parse()
