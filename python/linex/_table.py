"""Decoded columns as one table: a structured array, or a pandas DataFrame."""

import numpy as np

from . import _layout


def column_names(kind):
    """The columns of ``linex-util dump --kind KIND --csv``, in its order."""
    return [name for name, _ in _layout.COLUMNS[kind]]


def as_table(kind, length, columns, as_frame):
    """A table of ``length`` rows: ``columns`` maps a column's name to its numpy type and a
    function that makes it (an array, or a view of the mapped file). The columns come in dump's
    order of ``kind``, as a structured array or, with ``as_frame``, a pandas DataFrame (pandas
    is needed only then). One column is made at a time and copied into the table, so little
    memory is needed beyond the table's."""
    names = [name for name in column_names(kind) if name in columns]
    if as_frame:
        try:
            import pandas
        except ImportError as e:
            raise ImportError("as_frame=True needs pandas (Debian: apt-get install python3-pandas)") from e
        return pandas.DataFrame({name: np.array(columns[name][1](), dtype=columns[name][0]) for name in names},
                                copy=False)
    table = np.empty(length, [(name, columns[name][0]) for name in names])
    for name in names:
        table[name] = columns[name][1]()
    return table
