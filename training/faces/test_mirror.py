"""Tests of the fit's loss on a frame's score and its mirror image's: python3 -m unittest discover
-s training/faces"""

import unittest

import numpy as np
import torch
import torch.nn.functional as F

import data
import engine
import train

CANVAS = 64
FACE = (8, 8, 24, 24)  # on the left half, so that its mirror image lies elsewhere


class LopsidedNet(torch.nn.Module):
    """A score that is the pixels themselves, shifted one sub-cell to the right, as a network
    whose filters lean one way scores; it keeps the inputs that it saw."""

    def __init__(self):
        super().__init__()
        self.gain = torch.nn.Parameter(torch.tensor(0.05))
        self.seen = []

    def forward(self, pixels):
        self.seen.append(pixels)
        score = F.avg_pool2d(pixels, 2) * self.gain - 4
        score = torch.roll(score, 1, -1)
        return score, torch.zeros(len(pixels), 4, *score.shape[2:])


def batch_with_face():
    score_t, weight, box_t, box_w, norm = data.targets([FACE], [], CANVAS)
    image = np.zeros((CANVAS, CANVAS), np.float32)
    image[FACE[1]:FACE[3], FACE[0]:FACE[2]] = 200.0
    return [torch.from_numpy(a[None, None] if a.ndim == 2 else a[None])
            for a in (image, score_t, weight, box_t, box_w, norm)]


class MirrorLossTest(unittest.TestCase):
    def test_the_views_are_compared_turned_back_and_only_where_they_matter(self):
        score_t = torch.from_numpy(data.targets([FACE], [], CANVAS)[0])[None, None]
        g = score_t.shape[-1]
        base = torch.full((1, 1, g, g), -8.0)
        base[score_t > 0] = 2.0
        face = score_t[0, 0] > 0
        far = (slice(g - 4, g), slice(g // 2, g // 2 + 2))  # background on the right, no face

        def differing_at(cells, by):
            """The mirror image of a score that differs by `by` at `cells`, once turned back."""
            moved = base.clone()
            moved[0, 0][cells] += by
            return moved.flip(-1)

        faces = int(face.sum())
        gap = lambda a, b: (torch.sigmoid(torch.tensor(a)) - torch.sigmoid(torch.tensor(b))) ** 2
        cases = [
            # The exact mirror image of the score agrees everywhere.
            ("agreeing", base.flip(-1), 0.0),
            # A view that was not turned back disagrees on the whole face and its mirror place.
            ("not turned back", base, gap(2.0, -8.0)),
            # Far background that both views score low weighs nothing, however far apart.
            ("far background", differing_at(far, 4.0), 0.0),
            # The same where one view comes near a find counts, averaged with the face's cells.
            ("near a find", differing_at(far, 6.0), 8 * gap(-8.0, -2.0) / (faces + 8)),
            # Two views that both find the face agree, though their logits differ.
            ("both sure", differing_at(face, 6.0), faces * gap(2.0, 8.0) / faces),
            # One that finds it and one that misses it disagree most.
            ("found once", differing_at(face, -4.0), gap(2.0, -2.0)),
        ]
        for name, mirrored, expected in cases:
            with self.subTest(name):
                loss = train.mirror_loss(base, mirrored, score_t)
                self.assertAlmostEqual(loss.item(), float(expected), places=6)

    def test_the_fit_shows_the_network_the_mirror_image_and_keeps_the_rest_of_its_loss(self):
        batch = batch_with_face()
        net = LopsidedNet()
        plain = train.loss_of(net, batch, CANVAS)
        _, score_loss, box_loss = train.loss_of(net, batch, CANVAS, mirror=2.0)
        both = net.seen[-1]
        self.assertEqual(len(both), 2)
        self.assertTrue(torch.equal(both[1], batch[0][0].flip(-1)))
        score, mirrored = net(both)[0].split(1)
        expected = 2.0 * train.mirror_loss(score, mirrored, batch[1]).item()
        self.assertGreater(expected, 0.1)
        self.assertAlmostEqual(score_loss, plain[1] + expected, places=4)
        self.assertAlmostEqual(box_loss, plain[2], places=6)


class MirrorBoxLossTest(unittest.TestCase):
    def test_the_boxes_of_a_face_turned_left_for_right_turn_back_to_its_own(self):
        box_t, box_w = data.targets([FACE], [], CANVAS)[2:4]
        turned = data.targets(data.boxes.mirrored([FACE], CANVAS), [], CANVAS)[2]
        back = train.turned_back_box(torch.from_numpy(turned)[None])[0].numpy()
        at = box_w > 0
        # Within the half pixel by which the targets aim past a box's near corners.
        np.testing.assert_allclose(back[:, at], box_t[:, at], atol=0.5)
        self.assertGreater(np.abs(turned[:, at] - box_t[:, at]).max(), 4)

    def setUp(self):
        self.batch = batch_with_face()
        _, _, self.box_t, self.box_w, self.norm = self.batch[1:6]
        g = self.box_w.shape[-1]
        self.low = torch.full((1, 1, g, g), -8.0)

    def test_the_views_are_compared_turned_back_where_the_library_may_keep_a_box(self):
        box = self.box_t.clone()
        g = box.shape[-1]
        away = (slice(g - 4, g), slice(g - 4, g))  # no face there, as far from FACE as it gets
        box[0, :, away[0], away[1]] = torch.tensor([-10.0, -10.0, 10.0, 10.0])[:, None, None]
        # What a network that boxes each face alike either way gives for the turned frame.
        exact = train.turned_back_box(box)
        wider = box.clone()
        wider[:, 0] -= self.norm[:, 0] * 0.5  # the left side half a face further out
        moved = box.clone()
        moved[0, :, away[0], away[1]] += 4.0  # that box 4 pixels to the right and down
        finding = self.low.clone()
        finding[0, 0, away[0], away[1]] = 0.0
        weighed = float((self.box_w > 0).sum())
        cases = [
            # The mirror image of every box agrees, also where the box's own loss weighs nothing.
            ("agreeing", exact, self.low, 0.0),
            # The face's boxes, one side half a face further out: 0.5 less half of beta.
            ("wider", train.turned_back_box(wider), self.low, 0.5 - 0.025),
            # Not turned back: the left and right sides swapped and the face's boxes elsewhere.
            ("not turned back", box, self.low, None),
            # A box far from any face that neither view would keep weighs nothing.
            ("moved where nothing is found", train.turned_back_box(moved), self.low, 0.0),
            # The same where the frame scores near a find counts, over its own side of 20.
            ("moved near a find", train.turned_back_box(moved), finding,
             16 * 4 * (0.2 - 0.025) / (weighed + 16)),
        ]
        for name, mirrored, score, expected in cases:
            with self.subTest(name):
                loss = train.mirror_box_loss(box, mirrored, score, score.flip(-1), self.box_w,
                                             self.norm).item()
                if expected is None:
                    self.assertGreater(loss, 0.5)
                else:
                    self.assertAlmostEqual(loss, expected, places=5)

    def test_the_fit_adds_the_boxes_disagreement_to_the_box_loss_alone(self):
        class Boxing(torch.nn.Module):
            """Boxes every sub-cell with the same offsets, so that no box is its own mirror."""

            def __init__(self):
                super().__init__()
                self.sides = torch.nn.Parameter(torch.tensor([-4.0, -6.0, 12.0, 10.0]))
                self.seen = []

            def forward(self, pixels):
                self.seen.append(pixels)
                g = pixels.shape[-1] // engine.SUB_CELL
                score = torch.full((len(pixels), 1, g, g), -8.0)
                return score, self.sides[None, :, None, None].expand(len(pixels), 4, g, g)

        net = Boxing()
        plain = train.loss_of(net, self.batch, CANVAS)
        total, score_loss, box_loss = train.loss_of(net, self.batch, CANVAS, mirror_box=2.0)
        both = net.seen[-1]
        self.assertTrue(torch.equal(both[1], self.batch[0][0].flip(-1)))
        box = net(both[:1])[1]
        expected = 2.0 * train.mirror_box_loss(box, box, self.low, self.low, self.box_w,
                                               self.norm).item()
        self.assertGreater(expected, 0.1)
        self.assertAlmostEqual(box_loss, plain[2] + expected, places=5)
        self.assertAlmostEqual(score_loss, plain[1], places=6)
        self.assertAlmostEqual(total.item(), plain[0].item() + train.BOX_WEIGHT * expected,
                               places=4)


if __name__ == "__main__":
    unittest.main()
