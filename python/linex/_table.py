"""Decoded columns as one table: a structured array, or a pandas DataFrame."""

import numpy as np

from . import _layout
from ._text import categorical_of


def column_names(kind):
    """The columns of ``linex-util dump --kind KIND --csv``, in its order."""
    return [name for name, _ in _layout.COLUMNS[kind]]


def pandas():
    try:
        import pandas
    except ImportError as e:
        raise ImportError("as_frame=True needs pandas (Debian: apt-get install python3-pandas)") from e
    return pandas


def make_table(length, columns, as_frame):
    """An unfilled table of ``length`` rows with ``columns`` ((name, numpy type) in order), and
    a writable array for each column to fill: the fields of a structured array or, for a
    DataFrame, one array per column (the table is then None until table_result)."""
    if as_frame:
        pandas()  # before any work
        return None, {name: np.empty(length, kind) for name, kind in columns}
    table = np.empty(length, list(columns))
    return table, {name: table[name] for name, _ in columns}


def table_result(table, columns, as_frame, names_of=None):
    """The filled table: the structured array, or a DataFrame of the columns indexed by the
    record column (pandas is needed only then). ``names_of`` maps a column that holds indexes
    into a str array of names to that array: the frame has a Categorical of the names."""
    if not as_frame:
        return table
    pd = pandas()
    data = {}
    for name, values in columns.items():
        if name == "record":
            continue
        if names_of and name in names_of:
            codes, categories = categorical_of(values, names_of[name])
            values = pd.Categorical.from_codes(codes, categories=categories)
        data[name] = values
    return pd.DataFrame(data, index=pd.Index(columns["record"], name="record"), copy=False)
