"""Decoded columns as one table: a structured array, or a pandas DataFrame."""

import numpy as np

from . import _layout


def column_names(kind):
    """The columns of ``linex-util dump --kind KIND --csv``, in its order."""
    return [name for name, _ in _layout.COLUMNS[kind]]


def as_table(kind, columns, as_frame):
    """``columns`` (name -> array, all of one length) in dump's order of ``kind``: a structured
    array, or with ``as_frame`` a pandas DataFrame (pandas is needed only then)."""
    names = [name for name in column_names(kind) if name in columns]
    if as_frame:
        try:
            import pandas
        except ImportError as e:
            raise ImportError("as_frame=True needs pandas (Debian: apt-get install python3-pandas)") from e
        return pandas.DataFrame({name: columns[name] for name in names}, copy=False)
    length = len(columns[names[0]]) if names else 0
    table = np.empty(length, np.dtype([(name, columns[name].dtype) for name in names]))
    for name in names:
        table[name] = columns[name]
    return table
