"""linex: a run directory of the linex line-extraction step as numpy arrays.

    import linex
    run = linex.open_run("run")          # fort.11, fort.12, fort.14, fort.93 of the directory
    run.header["NLINES"]                 # the run header's fields, as linex-util dump shows them
    run.full["wlout_nm"]                 # the full line file: one element per record
    lines = run.lines(as_frame=True)     # decoded as dump --kind full --csv, as a DataFrame
    packed = linex.read_line_list("run/fort.11", window=(500, 501))  # 1 nm, found by bisection
    run.sources()                        # the references its lines cite, as linex-util sources --csv
    lines = run.lines(sources=True)      # with each line's input, line and references
    run.reload()                         # after RunChangedError: another process changed the files
    run.close()                          # or: with linex.open_run("run") as run: ...

    campaign = linex.open_campaign("big")  # a campaign of linex-util
    campaign.status                      # as linex-util campaign status --csv
    lines = campaign.lines()             # the lines of its done runs, with a run column

Column names and values are those of ``linex-util dump --csv``; COLUMNS says what each column
means (the text of ``linex-util dump --help``). numpy is the only dependency; pandas is used
for ``as_frame=True``, astropy for ``as_table=True``. The package takes no lock and keeps no
file open between reads: it never makes linex or linex-util fail or wait.
"""

import types as _types

from . import _layout
from ._campaign import Campaign, open_campaign
from ._errors import DamagedRunError, RepeatedLinesWarning
from ._files import RunChangedError, RunInProgressError
from ._line_list import LineList, open_line_list, read_line_list
from ._run import Run, open_run
from ._sources import SourcesError
from ._text import escaped_text

__version__ = _layout.VERSION

__all__ = ["COLUMNS", "COLUMN_HELP", "Campaign", "DamagedRunError", "HEADER_FIELDS", "LineList",
           "RepeatedLinesWarning", "Run", "RunChangedError", "RunInProgressError", "SourcesError", "escaped_text",
           "open_campaign", "open_line_list", "open_run", "read_line_list"]

# For each kind of line record ("list", "compact", "full"): column name -> what it means.
COLUMNS = _types.MappingProxyType(
    {kind: _types.MappingProxyType(dict(columns)) for kind, columns in _layout.COLUMNS.items()})
# The run header's fields, as Run.header names them -> what each means.
HEADER_FIELDS = _types.MappingProxyType(dict(_layout.HEADER_FIELD_MEANINGS))
# The lists of columns and fields as linex-util dump --help prints them.
COLUMN_HELP = "".join(_layout.COLUMN_HELP)
