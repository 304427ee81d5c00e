"""Sphinx configuration of the curvanta documentation.

Built by tools/docs.sh (HTML into docs/_build/html, warnings as errors, then
the doctests and the check of the internal links). The API reference, the C
page, the toolbox page, the table of methods and the performance page are
made from the repository and the installed module at build time
(docs/_ext/curvanta_docs.py); the pictures are drawn by the examples.
"""
import doctest
import os
import sys

DOCS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(DOCS)
sys.path.insert(0, os.path.join(DOCS, "_ext"))
# The gallery's functions, for the plot directive.
sys.path.insert(0, os.path.join(ROOT, "examples"))

project = "curvanta"
author = "The curvanta developers"
copyright = "the curvanta developers"
with open(os.path.join(ROOT, "pyproject.toml"), "rb") as f:
    import tomllib

    release = version = tomllib.load(f)["project"]["version"]

extensions = [
    "sphinx.ext.autodoc",
    "sphinx.ext.autosummary",
    "sphinx.ext.doctest",
    "sphinx.ext.mathjax",
    "numpydoc",
    "matplotlib.sphinxext.plot_directive",
    "curvanta_docs",
]

exclude_patterns = ["_build", "_generated", "performance"]
templates_path = []
nitpicky = False
default_role = "code"

# numpydoc: the docstrings' sections, no members table of its own (autodoc
# lists every method), no cross-references guessed from parameter types.
numpydoc_show_class_members = False
numpydoc_xref_param_type = False
numpydoc_validation_checks = set()

autodoc_default_options = {"members": True, "undoc-members": True}
autodoc_typehints = "none"
autosummary_generate = False

# The doctests: every >>> block of the guide and of the docstrings. The
# messages of exceptions are part of what they check.
doctest_global_setup = """
import math
import numpy as np
import curvanta
from curvanta import *
"""
doctest_default_flags = doctest.ELLIPSIS | doctest.DONT_ACCEPT_TRUE_FOR_1
doctest_test_doctest_blocks = "default"

# The plot directive runs the examples at build time; nothing is checked in.
plot_include_source = False
plot_html_show_source_link = False
plot_html_show_formats = False
plot_formats = [("png", 100)]
plot_rcparams = {"savefig.bbox": "tight"}
plot_apply_rcparams = True

html_theme = "pydata_sphinx_theme"
html_title = "curvanta"
html_static_path = ["_static"]
html_css_files = ["curvanta.css"]
html_show_sourcelink = False
html_copy_source = False
html_theme_options = {
    "navigation_with_keys": False,
    "show_toc_level": 2,
    "header_links_before_dropdown": 6,
    "footer_start": ["copyright"],
    "footer_end": [],
    # The pages of wide tables take the width of the page-level contents.
    "secondary_sidebar_items": {"**": ["page-toc"], "guide/choosing": [], "guide/performance": [],
                                "guide/errors": []},
}
html_sidebars = {"index": []}
html_last_updated_fmt = None
