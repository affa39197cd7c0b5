# The Python package: the library's bindings (ilbm) and the Pillow plugin (ilbm.pillow). Built
# with the setuptools already on the machine: `pip install ./python` needs no download.
from setuptools import setup

setup(
    name="ilbm",
    version="0.1.0",
    description="IFF interleaved bitmaps (ILBM) over libilbm, and a Pillow plugin",
    license="MIT",
    packages=["ilbm"],
    python_requires=">=3.7",
    extras_require={"pillow": ["Pillow"]},
)
