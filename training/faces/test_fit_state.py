"""Tests that a fit going on from another fit's checkpoint with its state takes the step that the
other would have taken itself, and that its rate falls on a cosine or is held as asked:
python3 -m unittest discover -s training/faces"""

import copy
import math
import unittest

import torch

import engine
import fit_bound
import train

RATE = 1e-3


def step(net, optimizer, image):
    """One step of the optimiser on a loss that every weight of the network moves."""
    score, box = net(image)
    loss = (score ** 2).mean() + (box ** 2).mean()
    optimizer.zero_grad()
    loss.backward()
    optimizer.step()


class FitStateTest(unittest.TestCase):
    def setUp(self):
        torch.manual_seed(0)
        self.image = torch.randint(0, 256, (2, 1, 32, 32)).float()
        self.net = engine.FaceNet()
        self.net.fold()
        self.optimizer = train.optimiser(self.net, RATE)
        self.average = copy.deepcopy(self.net)
        for _ in range(3):
            step(self.net, self.optimizer, self.image)
            train.follow(self.average, self.net, 0.5)
        self.saved = {**train.network_state(self.net), "optimizer": self.optimizer.state_dict(),
                      "average": train.network_state(self.average)}

    def went_on(self, saved, with_state):
        """The network after one step from `saved`, and the average that it starts with."""
        net = engine.FaceNet()
        train.take_saved_network(net, saved)
        average = copy.deepcopy(net)
        optimizer = (fit_bound.take_fit_state(saved, net, average, RATE) if with_state
                     else train.optimiser(net, RATE))
        step(net, optimizer, self.image)
        return net, average

    def test_the_moments_and_the_average_carry_over(self):
        net, average = self.went_on(self.saved, with_state=True)
        step(self.net, self.optimizer, self.image)
        for got, want in zip(net.parameters(), self.net.parameters()):
            torch.testing.assert_close(got, want)
        for got, want in zip(average.parameters(), self.average.parameters()):
            torch.testing.assert_close(got, want)

    def test_a_fresh_optimiser_takes_another_step(self):
        net, _ = self.went_on(self.saved, with_state=False)
        step(self.net, self.optimizer, self.image)
        moved = max((got - want).abs().max().item()
                    for got, want in zip(net.parameters(), self.net.parameters()))
        self.assertGreater(moved, 1e-4)

    def test_a_checkpoint_without_an_average_starts_it_at_the_network(self):
        saved = {k: v for k, v in self.saved.items() if k != "average"}
        net = engine.FaceNet()
        train.take_saved_network(net, saved)
        average = engine.FaceNet()
        fit_bound.take_fit_state(saved, net, average, RATE)
        for got, want in zip(average.parameters(), net.parameters()):
            torch.testing.assert_close(got, want)


class RateTest(unittest.TestCase):
    def test_the_rate_falls_on_a_cosine_unless_it_is_held(self):
        # (fraction of the schedule, step, cosine's rate, held rate), with a warm-up of 10 steps
        cases = [(0.0, 0, 1e-4, 1e-4), (0.0, 4, 5e-4, 5e-4), (0.5, 100, 5.1e-4, 1e-3),
                 (0.9, 100, 0.02e-3 + 0.98e-3 * 0.5 * (1 + math.cos(0.9 * math.pi)), 1e-3),
                 (1.0, 100, 2e-5, 1e-3)]
        for fraction, at, cosine, held in cases:
            with self.subTest(fraction=fraction, step=at):
                self.assertAlmostEqual(fit_bound.learning_rate(RATE, fraction, at, 10), cosine)
                self.assertAlmostEqual(
                    fit_bound.learning_rate(RATE, fraction, at, 10, constant=True), held)


if __name__ == "__main__":
    unittest.main()
