"""The wheel's tag: the package carries compiled code that no Python version
or ABI constrains (the library and the array loop, loaded with ctypes), so
one wheel per platform serves every Python 3: py3-none-PLATFORM, PLATFORM
taken from KT38IF_WHEEL_PLATFORM (make_wheel.py sets it).  Everything else
is in pyproject.toml."""

import os

from setuptools import Distribution, setup
from wheel.bdist_wheel import bdist_wheel


class BinaryDistribution(Distribution):
    """Compiled files in the package: the wheel's root is platlib."""

    def has_ext_modules(self):
        return True


class PlatformWheel(bdist_wheel):
    def get_tag(self):
        return "py3", "none", os.environ["KT38IF_WHEEL_PLATFORM"]


setup(distclass=BinaryDistribution, cmdclass={"bdist_wheel": PlatformWheel})
