"""Tokens of the description language, read on demand from one source text.

The parser pulls tokens one at a time; for attribute arguments (bare GUIDs in uuid()
and custom(), versions such as 2.1) it takes the raw text between the parentheses.
"""

from .errors import IdlError

PUNCT = set("[](){},;:*=-+|<>&.~")


class Token:
    __slots__ = ("kind", "text", "line", "value")

    def __init__(self, kind, text, line, value=None):
        self.kind = kind      # 'ident', 'number', 'string', 'punct', 'eof'
        self.text = text
        self.line = line
        self.value = value    # decoded text of a string literal

    def __repr__(self):
        return f"Token({self.kind}, {self.text!r}, line {self.line})"


class Lexer:
    def __init__(self, path, source):
        self.path = path
        self.src = source
        self.pos = 0
        self.line = 1
        self._peeked = None
        self.last_line = 1        # line of the last token taken

    def error(self, line, message):
        return IdlError(self.path, line, message)

    # -- scanning ---------------------------------------------------------------

    def _skip_space(self):
        src, n = self.src, len(self.src)
        while self.pos < n:
            c = src[self.pos]
            if c == "\n":
                self.line += 1
                self.pos += 1
            elif c in " \t\r\f\v":
                self.pos += 1
            elif src.startswith("//", self.pos):
                end = src.find("\n", self.pos)
                self.pos = n if end < 0 else end
            elif src.startswith("/*", self.pos):
                end = src.find("*/", self.pos + 2)
                if end < 0:
                    raise self.error(self.line, "comment '/*' is not closed")
                self.line += src.count("\n", self.pos, end)
                self.pos = end + 2
            elif c == "#" and self._at_line_start():
                raise self.error(self.line, "preprocessor directives are not supported")
            else:
                return

    def _at_line_start(self):
        i = self.pos - 1
        while i >= 0 and self.src[i] in " \t":
            i -= 1
        return i < 0 or self.src[i] == "\n"

    def _scan(self):
        self._skip_space()
        src, n, line = self.src, len(self.src), self.line
        if self.pos >= n:
            return Token("eof", "", line)
        start = self.pos
        c = src[start]
        if (c.isascii() and c.isalpha()) or c == "_":
            end = start + 1
            while end < n and ((src[end].isascii() and src[end].isalnum()) or src[end] == "_"):
                end += 1
            self.pos = end
            return Token("ident", src[start:end], line)
        if c.isdigit() or (c == "." and start + 1 < n and src[start + 1].isdigit()):
            end = start + 1
            while end < n:
                ch = src[end]
                if ch.isalnum() or ch in "._":
                    end += 1
                elif ch in "+-" and src[end - 1] in "eE" and not src[start:end].lower().startswith("0x"):
                    end += 1
                else:
                    break
            self.pos = end
            return Token("number", src[start:end], line)
        if c == '"':
            value, end = self._string_at(start, line)
            self.pos = end
            return Token("string", src[start:end], line, value)
        if c in PUNCT:
            self.pos = start + 1
            return Token("punct", c, line)
        raise self.error(line, f"unexpected character {c!r}")

    def _string_at(self, start, line):
        """Decodes the string literal at `start`; returns (value, end position)."""
        src, n = self.src, len(self.src)
        out = []
        i = start + 1
        escapes = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "0": "\0"}
        while True:
            if i >= n or src[i] == "\n":
                raise self.error(line, "string literal is not closed on its line")
            ch = src[i]
            if ch == '"':
                return "".join(out), i + 1
            if ch == "\\":
                if i + 1 >= n or src[i + 1] not in escapes:
                    raise self.error(line, f"unknown escape sequence in string literal near {src[i:i + 2]!r}")
                out.append(escapes[src[i + 1]])
                i += 2
            else:
                out.append(ch)
                i += 1

    # -- the parser's interface ---------------------------------------------------

    def peek(self):
        if self._peeked is None:
            self._peeked = self._scan()
        return self._peeked

    def next(self):
        tok = self.peek()
        self._peeked = None
        if tok.kind != "eof":
            self.last_line = tok.line
        return tok

    def raw_until_close(self, open_line):
        """Raw text up to the ')' matching an already consumed '('; consumes the ')'.

        Strings and nested parentheses are skipped over; comments are dropped.
        """
        if self._peeked is not None:
            raise AssertionError("raw_until_close after peek")
        src, n = self.src, len(self.src)
        depth = 0
        out = []
        while True:
            if self.pos >= n:
                raise self.error(open_line, "'(' is not closed")
            c = src[self.pos]
            if c == '"':
                _, end = self._string_at(self.pos, self.line)
                out.append(src[self.pos:end])
                self.pos = end
                continue
            if src.startswith("//", self.pos) or src.startswith("/*", self.pos):
                self._skip_space()
                out.append(" ")
                continue
            if c == "\n":
                self.line += 1
            if c == "(":
                depth += 1
            elif c == ")":
                if depth == 0:
                    self.pos += 1
                    return "".join(out).strip()
                depth -= 1
            out.append(c)
            self.pos += 1
