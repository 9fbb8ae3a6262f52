"""Tests of the fit's loss on a frame's face scores and those of the same frame moved within the
network's cells: python3 -m unittest discover -s training/faces"""

import unittest

import numpy as np
import torch
import torch.nn.functional as F

import data
import engine
import train

CANVAS = 64

FACE = (24, 24, 40, 40)  # clear of the edges that a move cuts, about the middle


class PhaseNet(torch.nn.Module):
    """A score that is the pixels themselves plus a ramp across each cell, as a network whose
    cells score a face by where it falls in them; it keeps the inputs that it saw."""

    def __init__(self):
        super().__init__()
        self.gain = torch.nn.Parameter(torch.tensor(0.02))
        self.seen = []

    def forward(self, pixels):
        self.seen.append(pixels)
        score = F.avg_pool2d(pixels, engine.SUB_CELL) * self.gain - 4
        ramp = torch.arange(score.shape[-1]) % engine.SUB_CELLS * 0.5
        return score + ramp, torch.zeros(len(pixels), 4, *score.shape[2:])


def face_batch():
    score_t, weight, box_t, box_w, norm = data.targets([FACE], [], CANVAS)
    image = np.zeros((CANVAS, CANVAS), np.float32)
    image[FACE[1]:FACE[3], FACE[0]:FACE[2]] = 200.0
    image[52:56, 52:56] = 400.0  # a bright spot on the background, where a wrong find may be
    parts = [torch.from_numpy(a[None, None] if a.ndim == 2 else a[None])
             for a in (image, score_t, weight, box_t, box_w, norm)]
    return parts + [torch.from_numpy(data.face_groups(score_t))[None, None]]


class ShiftLossTest(unittest.TestCase):
    def test_the_lower_view_is_raised_to_the_higher_where_the_face_fell(self):
        groups = face_batch()[6]
        face = groups[0, 0] > 0
        g = face.shape[-1]
        moved_to = lambda move, turn: train.moved_cells(face, move, turn)

        def views(first, second, move, turn, elsewhere=-8.0):
            """A score of `first` on the face and, in the moved view, `second` where it fell."""
            score = torch.full((1, 1, g, g), -8.0)
            score[0, 0][face] = first
            other = torch.full((1, 1, g, g), elsewhere)
            other[0, 0][moved_to(move, turn)] = second
            return score.requires_grad_(), other.requires_grad_()

        cases = [
            # (name, first, second, move, turned, elsewhere, loss)
            ("agreeing, moved by whole sub-cells", 1.0, 1.0, (6, 4), False, -8.0, 0.0),
            ("the moved view lower", 2.0, -1.0, (6, 4), False, -8.0, 3.0),
            ("the view as it is lower", -1.0, 2.0, (6, 4), False, -8.0, 3.0),
            # An odd move falls between sub-cells; the face is found on either.
            ("between sub-cells", 2.0, -1.0, (7, 3), False, -8.0, 3.0),
            ("moved and turned", 2.0, 0.0, (5, 0), True, -8.0, 2.0),
            # The aim is no higher than a sure face, and both sure agree.
            ("both sure", 9.0, 5.0, (6, 4), False, -8.0, 0.0),
            ("one sure", 9.0, 1.0, (6, 4), False, -8.0, train.SHIFT_SURE - 1.0),
            # Two views that both miss the face far below a find are left to the score's loss.
            ("both far below", -6.0, -4.0, (6, 4), False, -8.0, 0.0),
            # A high score elsewhere in the moved view is not the face's.
            ("not where it fell", 2.0, -1.0, (6, 4), False, 3.0, 3.0),
        ]
        for name, first, second, move, turn, elsewhere, expected in cases:
            with self.subTest(name):
                score, other = views(first, second, move, turn, elsewhere)
                loss = train.shift_loss(score, other, groups, torch.tensor([move]),
                                        torch.tensor([turn]))
                self.assertAlmostEqual(loss.item(), expected, places=5)
                if expected:
                    # Only the lower view is pulled, and upwards: shrinking meets nothing.
                    loss.backward()
                    lower, higher = (score, other) if first < second else (other, score)
                    self.assertLess(lower.grad.sum().item(), 0)
                    self.assertEqual(higher.grad.abs().sum().item(), 0)

    def test_a_face_that_the_cut_may_reach_is_not_compared(self):
        for face_box in [(0, 24, 16, 40), (24, 2, 40, 18)]:
            with self.subTest(face_box):
                score_t = data.targets([face_box], [], CANVAS)[0]
                groups = torch.from_numpy(data.face_groups(score_t))[None, None]
                score = torch.where(groups > 0, 2.0, -8.0).float()
                loss = train.shift_loss(score, torch.full_like(score, -2.0), groups,
                                        torch.tensor([[4, 4]]), torch.tensor([False]))
                self.assertEqual(loss.item(), 0.0)

    def test_the_higher_background_of_the_two_views_is_lowered_to_the_other(self):
        batch = face_batch()
        groups, weight = batch[6], batch[2]
        g = groups.shape[-1]
        face = groups[0, 0] > 0
        spot = (g - 6, g // 2)  # background on the right, clear of the face and its ring
        cases = [
            # (name, move, turned, score at the spot as it is, where it fell when moved, loss)
            ("agreeing", (6, 4), False, 1.0, 1.0, 0.0),
            ("moved view higher", (6, 4), False, -1.0, 2.0, 3.0),
            ("view as it is higher", (6, 4), False, 2.0, -1.0, 3.0),
            ("moved and turned", (7, 3), True, 2.0, 0.0, 2.0),
            # Both far below a find: left to the score's loss.
            ("both far below", (6, 4), False, -7.0, -4.0, 0.0),
        ]
        for name, move, turn, first, second, expected in cases:
            with self.subTest(name):
                cell = torch.zeros(g, g, dtype=torch.bool)
                cell[spot] = True
                fell = train.moved_cells(cell, move, turn)
                score = torch.full((1, 1, g, g), -8.0)
                score[0, 0][spot] = first
                # A face scored far above the background in both views is not background.
                score[0, 0][face] = 6.0
                other = torch.full((1, 1, g, g), -8.0)
                other[0, 0][fell] = second
                other[0, 0][train.moved_cells(face, move, turn)] = 9.0
                score.requires_grad_(), other.requires_grad_()
                loss = train.shift_background_loss(score, other, groups, weight,
                                                   torch.tensor([move]), torch.tensor([turn]))
                self.assertAlmostEqual(loss.item(), expected, places=5)
                if expected:
                    loss.backward()
                    higher, lower = (score, other) if first > second else (other, score)
                    self.assertGreater(higher.grad.sum().item(), 0)
                    self.assertEqual(lower.grad.abs().sum().item(), 0)

    def test_the_fit_shows_the_network_the_moved_frame_and_keeps_the_rest_of_its_loss(self):
        batch = face_batch()
        for move, turn in [((4, 3), False), ((6, 0), True)]:
            with self.subTest(move=move, turned=turn):
                net = PhaseNet()
                plain = train.loss_of(net, batch, CANVAS)
                moves = (torch.tensor([move]), torch.tensor([turn]))
                _, score_loss, box_loss = train.loss_of(net, batch, CANVAS, shift=2.0,
                                                        moves=moves, shift_background=0.5)
                both = net.seen[-1]
                self.assertEqual(len(both), 2)
                dx, dy = move
                expected_view = torch.zeros_like(batch[0][0])
                expected_view[:, :CANVAS - dy, :CANVAS - dx] = batch[0][0][:, dy:, dx:]
                if turn:
                    expected_view = expected_view.flip(-1)
                self.assertTrue(torch.equal(both[1], expected_view))
                score, other = net(both)[0].split(1)
                faces = 2.0 * train.shift_loss(score, other, batch[6], *moves).item()
                background = 0.5 * train.shift_background_loss(score, other, batch[6], batch[2],
                                                               *moves).item()
                # The network scores the face and the background differently once moved.
                self.assertGreater(faces, 0.05)
                self.assertGreater(background, 0.05)
                expected = faces + background
                self.assertAlmostEqual(score_loss, plain[1] + expected, places=4)
                self.assertAlmostEqual(box_loss, plain[2], places=6)

    def test_random_moves_always_move_and_stay_within_a_cell(self):
        torch.manual_seed(0)
        moves, turned = train.random_moves(4000)
        self.assertTrue(((moves > 0).any(1)).all())
        self.assertEqual((moves.min().item(), moves.max().item()), (0, train.SHIFT_MOST))
        self.assertAlmostEqual(turned.float().mean().item(), train.SHIFT_MIRRORED, delta=0.03)


if __name__ == "__main__":
    unittest.main()
