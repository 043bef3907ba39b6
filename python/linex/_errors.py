"""The one error the package raises for files that are not what clean runs of linex leave."""


class DamagedRunError(ValueError):
    """A run directory's file is damaged, or its files disagree with each other.

    The message gives every problem found, one per line, in the words of ``linex-util check``;
    ``path``, ``record`` (from 1) and ``offset`` (in bytes) locate the first one, where it has a
    place in a file (``record`` and ``offset`` are None for counts that disagree). ``problems``
    holds the lines.
    """

    def __init__(self, problems, path, record=None, offset=None):
        super().__init__("\n".join(problems))
        self.problems = tuple(problems)
        self.path = path
        self.record = record
        self.offset = offset


class RepeatedLinesWarning(UserWarning):
    """Lines of a run's full line file repeat lines that an earlier run wrote into it (a list run
    twice into one run directory): the message is ``linex-util check``'s finding."""
