"""Decoded tables as astropy QTables: each column with its unit and its description.

The units come from the generated layout (UNITS, from dump's table of columns), in astropy's
notation; dump's build checks that each column's note names its unit. A column without a unit
(counts, indexes, gf, log gf, flags) is a plain Column; the stored texts and the species are
str, as dump writes them.
"""

import numpy as np

from . import _layout
from ._text import escaped_text

# By kind ("list", "compact", "full"): each column's unit, for the columns that have one.
UNITS = _layout.UNITS
# The first column of a campaign's table of lines.
RUN_DESCRIPTION = "the run's number in the campaign; its directory is runs/%06d"


def astropy():
    try:
        from astropy import table, units
    except ImportError as e:
        raise ImportError("as_table=True needs astropy (Debian: apt-get install python3-astropy)") from e
    return table, units


def require_astropy():
    """Raises ImportError before any work when astropy is missing."""
    astropy()


def as_qtable(array, kind):
    """The structured array ``array`` of decoded ``kind`` records ("list", "compact", "full")
    as an astropy QTable of the same columns, in the same order."""
    table, units = astropy()
    meanings = dict(_layout.COLUMNS[kind])
    qtable = table.QTable()
    for name in array.dtype.names:
        values = array[name]
        if values.dtype.kind == "S":
            values = escaped_text(values)
        unit = UNITS[kind].get(name)
        description = meanings.get(name, RUN_DESCRIPTION)
        if unit is None:
            qtable[name] = table.Column(np.ascontiguousarray(values), name=name, description=description)
        else:
            qtable[name] = units.Quantity(values, units.Unit(unit), copy=False)
            qtable[name].info.description = description
    return qtable
