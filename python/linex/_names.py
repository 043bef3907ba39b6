"""The names of a run's four files, as linex gives them when it runs in a directory."""

import os

# Unit numbers of the four files.
LINE_LIST, COMPACT, FULL, HEADER = 11, 12, 14, 93


def path_text(path):
    """``path`` (str, bytes or any os.PathLike) as a str, bytes decoded as the file system
    does (os.fsdecode: bytes that are no UTF-8 survive as surrogates, and encode back to the
    same name). TypeError for anything else."""
    return os.fsdecode(os.fspath(path))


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
        name = path_text(name).strip(" ")
    if name.startswith("~/"):
        name = os.environ.get("HOME", "") + name[1:]
    if not name.startswith("/"):
        name = path_text(directory) + "/" + name
    return name
