"""The names of a run's four files, as linex gives them when it runs in a directory."""

import os

# Unit numbers of the four files.
LINE_LIST, COMPACT, FULL, HEADER = 11, 12, 14, 93


def unit_file_name(unit, directory, name=None):
    """The file of ``unit`` for a run in ``directory``.

    ``name``, or else the environment variable FORTnn (nn the unit number), or else
    ``fort.nn``: blanks around it dropped, a leading ``~/`` taken from HOME, and a relative name
    taken in ``directory``, as linex and linex-util do.
    """
    if name is None:
        name = os.environ.get(f"FORT{unit}")
        name = f"fort.{unit}" if name is None else name.strip(" ")
    else:
        name = os.fspath(name).strip(" ")
    if name.startswith("~/"):
        name = os.environ.get("HOME", "") + name[1:]
    if not name.startswith("/"):
        name = os.fspath(directory) + "/" + name
    return name
