"""The clock of a training run's schedule.

A run's learning rate follows its own time: the seconds that its steps took, not the time of day.
A step that a paused process (or one starved by the machine) stretched far past the usual counts as
a usual one, so that a pause does not use up the schedule. A run may also have to end by a time of
day however slow its steps are: then each step counts for its share of what is left of the
schedule, as it is of what is left of the time, so that the schedule shrinks evenly over the steps
left instead of jumping forward at once after a pause.
"""

import datetime
import time

STALLED_STEP = 4.0  # a step that took this many times the usual one was stopped from outside


def time_of_day(text, now=None):
    """The next moment at `text` (HH:MM) after `now` (seconds since the epoch, by default the
    present), in seconds since the epoch; for argparse's `type`. A time of day that has passed today
    is tomorrow's, as for a run started in the evening to end after midnight."""
    at = datetime.datetime.strptime(text, "%H:%M").time()
    start = datetime.datetime.now() if now is None else datetime.datetime.fromtimestamp(now)
    day = start.date()
    if datetime.datetime.combine(day, at) < start:
        day += datetime.timedelta(days=1)
    return datetime.datetime.combine(day, at).timestamp()


class StepClock:
    """Counts the seconds of a run's steps toward its schedule."""

    def __init__(self, budget, spent=0.0, deadline=None):
        self.budget, self.spent, self.deadline = budget, spent, deadline
        self.usual = None  # seconds of a usual step, a running mean

    def count(self, took, now=None):
        """Counts a step that took `took` seconds, ending at `now`; returns what it counted."""
        if self.usual is None:
            self.usual = took
        else:
            # The usual step learns from this one as far as a stalled step would reach, so that
            # one pause moves it little while steps that have all grown slower (after a burst of
            # fast ones whose frames were made ahead, or on a busier machine) soon count in full.
            stalled = STALLED_STEP * self.usual
            learned = min(took, stalled)
            if took > stalled:
                took = self.usual
            self.usual = 0.95 * self.usual + 0.05 * learned
        if self.deadline is not None:
            left = self.deadline - (time.time() if now is None else now)
            rest = max(self.budget - self.spent, 0.0)
            took = max(took, rest * (took / (left + took) if left > 0 else 1.0))
        self.spent += took
        return took

    @property
    def fraction(self):
        """How much of the schedule has gone, from 0 to 1."""
        return min(self.spent / self.budget, 1.0) if self.budget > 0 else 1.0

    @property
    def done(self):
        return self.spent >= self.budget
