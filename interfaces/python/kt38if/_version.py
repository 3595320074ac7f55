"""The package's version, which is the library's: the build checks that it
matches the project version."""

__version__ = "1.3.0"
