// The program that owns the tests' shared precompiled header; it has no
// tests of its own.
