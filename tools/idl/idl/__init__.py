"""The interface compiler: descriptions (.idl) -> C++ headers, type data, listings."""
