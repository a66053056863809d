"""Compiler diagnostics: every error names the file and line it is about."""


class IdlError(Exception):
    """An error in a description, reported as "file:line: error: what"."""

    def __init__(self, path, line, message):
        super().__init__(message)
        self.path = path
        self.line = line
        self.message = message

    def __str__(self):
        if self.line:
            return f"{self.path}:{self.line}: error: {self.message}"
        return f"{self.path}: error: {self.message}"


class Where:
    """A place in a description: its file and line."""

    __slots__ = ("path", "line")

    def __init__(self, path, line):
        self.path = path
        self.line = line

    def error(self, message):
        return IdlError(self.path, self.line, message)

    def __repr__(self):
        return f"{self.path}:{self.line}"
