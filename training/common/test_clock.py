"""Tests of the clock of a training run's schedule: python3 -m unittest discover -s training"""

import datetime
import unittest

from common import clock


def moment(day, hour, minute, second=0):
    return datetime.datetime(2026, 6, day, hour, minute, second).timestamp()


class TimeOfDayTest(unittest.TestCase):
    def test_an_end_is_the_next_moment_at_that_time_of_day(self):
        cases = [
            ("later today", moment(10, 10, 0), "12:15", moment(10, 12, 15)),
            ("past midnight", moment(10, 23, 0), "01:30", moment(11, 1, 30)),
            ("just passed", moment(10, 12, 15, 30), "12:15", moment(11, 12, 15)),
            ("at midnight", moment(10, 22, 40), "00:00", moment(11, 0, 0)),
        ]
        for name, now, text, end in cases:
            with self.subTest(name):
                self.assertEqual(clock.time_of_day(text, now), end)


class StepClockTest(unittest.TestCase):
    def counted(self, steps):
        schedule = clock.StepClock(budget=1e9)
        return [schedule.count(took) for took in steps]

    def test_a_pause_counts_as_a_usual_step(self):
        counted = self.counted([0.5] * 50 + [600.0] + [0.5] * 5)
        self.assertAlmostEqual(counted[50], 0.5)
        self.assertEqual(counted[51:], [0.5] * 5)

    def test_steps_that_all_grew_slower_soon_count_in_full(self):
        # A burst of steps whose frames were made ahead, then steps that wait for their frames.
        counted = self.counted([0.1] * 30 + [0.6] * 100)
        self.assertEqual(counted[-50:], [0.6] * 50)
        self.assertGreater(sum(counted[30:]), 0.9 * 0.6 * 100)


if __name__ == "__main__":
    unittest.main()
