"""Tests of the face fit's losses on each face's best sub-cell, alone and against its frame's
strongest background sub-cell: python3 -m unittest discover -s training/faces"""

import unittest

import numpy as np
import torch
import torch.nn.functional as F

import data
import engine
import train

CANVAS = 128
# Faces far apart, with the best logit of each among its sub-cells; the background's logits are
# higher than any, so that a loss that counts the background or takes every face's cells together
# is not the one expected.
CASES = [
    ("one face found", [((20, 20, 60, 60), 3.0)]),
    ("one face missed", [((20, 20, 60, 60), -2.0)]),
    ("one of each", [((10, 10, 42, 42), 3.0), ((70, 66, 118, 114), -2.0)]),
    ("three, near the smallest", [((4, 4, 20, 20), -1.0), ((90, 8, 106, 24), 0.5),
                                  ((40, 90, 60, 110), -4.0)]),
]


class WeakestFaceTest(unittest.TestCase):
    def test_each_face_counts_once_by_its_best_sub_cell(self):
        for name, faces in CASES:
            with self.subTest(name):
                score_t = data.targets([b for b, _ in faces], [], CANVAS)[0]
                groups = data.face_groups(score_t)
                self.assertEqual(groups.max(), len(faces))
                logits = np.full(score_t.shape, 5.0, np.float32)
                best_cells = []
                for k in range(1, len(faces) + 1):
                    cells = np.argwhere(groups == k)
                    # Which face the group is: the one whose box holds its sub-cells' centres.
                    y, x = (cells.mean(0) + 0.5) * (CANVAS / score_t.shape[0])
                    (box, best), = [f for f in faces
                                    if f[0][0] <= x <= f[0][2] and f[0][1] <= y <= f[0][3]]
                    logits[groups == k] = best - 3
                    logits[tuple(cells[len(cells) // 2])] = best
                    best_cells.append(tuple(cells[len(cells) // 2]))
                score = torch.tensor(logits[None, None], requires_grad=True)
                loss = train.weakest_face_loss(score, torch.from_numpy(groups[None, None]))
                expected = np.mean([F.softplus(torch.tensor(-b)).item() for _, b in faces])
                self.assertAlmostEqual(loss.item(), expected, places=5)
                loss.backward()
                pulled = {tuple(c) for c in np.argwhere(score.grad[0, 0].numpy() != 0)}
                self.assertEqual(pulled, set(best_cells))

    def test_frames_of_a_batch_are_apart_and_one_without_faces_adds_nothing(self):
        score_t = data.targets([(20, 20, 60, 60)], [], CANVAS)[0]
        groups = np.stack([data.face_groups(score_t), np.zeros_like(score_t, np.int64)])[:, None]
        logits = torch.full((2, 1) + score_t.shape, 5.0)
        logits[0, 0][torch.from_numpy(groups[0, 0] > 0)] = -2.0
        loss = train.weakest_face_loss(logits, torch.from_numpy(groups))
        self.assertAlmostEqual(loss.item(), F.softplus(torch.tensor(2.0)).item(), places=5)
        empty = torch.zeros((1, 1) + score_t.shape, requires_grad=True)
        nothing = train.weakest_face_loss(empty, torch.zeros(empty.shape, dtype=torch.int64))
        nothing.backward()
        self.assertEqual(nothing.item(), 0)
        self.assertEqual(empty.grad.abs().sum().item(), 0)


# Frames for the margin, each with its faces and their best logits, an unsure face and a hard
# negative, and the logit of the strongest background sub-cell that the loss weighs. The ring
# about each face and the unsure face, which the loss does not weigh, score higher than anything,
# and the rest of the background lower than the strongest.
UNSURE = (76, 8, 108, 40)
NEGATIVE = (80, 84, 104, 108)
MARGIN_CASES = [
    ("one face above the background", [((20, 20, 60, 60), 3.0)], 1.0),
    ("one face under it", [((20, 20, 60, 60), -2.0)], 1.0),
    ("both, the background scoring high", [((10, 10, 42, 42), 3.0), ((16, 70, 60, 114), -2.0)],
     4.0),
]
RING, UNSURE_LOGIT, BACKGROUND = 9.0, 8.0, -6.0


def margin_frame(faces, strongest):
    """A frame's logits, face groups and weights for `face_margin_loss`, with the cells that
    should draw its gradient: each face's best and the strongest background sub-cell, which lies
    on the hard negative."""
    score_t, weight = data.targets([b for b, _ in faces], [UNSURE], CANVAS, [NEGATIVE])[:2]
    groups = data.face_groups(score_t)
    logits = np.where(weight > 0, BACKGROUND, RING).astype(np.float32)
    centre = lambda b: ((b[1] + b[3]) // 2 // engine.SUB_CELL, (b[0] + b[2]) // 2 // engine.SUB_CELL)
    logits[centre(UNSURE)] = UNSURE_LOGIT
    logits[centre(NEGATIVE)] = strongest
    pulled = {centre(NEGATIVE)}
    for box, best in faces:
        k = groups[centre(box)]
        logits[groups == k] = best - 3
        logits[centre(box)] = best
        pulled.add(centre(box))
    return logits, groups, weight, pulled


class FaceMarginTest(unittest.TestCase):
    def test_each_face_against_its_frames_strongest_weighed_background(self):
        for name, faces, strongest in MARGIN_CASES:
            with self.subTest(name):
                logits, groups, weight, pulled = margin_frame(faces, strongest)
                self.assertEqual(groups.max(), len(faces))
                score = torch.tensor(logits[None, None], requires_grad=True)
                args = torch.from_numpy(groups[None, None]), torch.from_numpy(weight[None, None])
                loss = train.face_margin_loss(score, *args)
                expected = np.mean([F.softplus(torch.tensor(strongest - b)).item()
                                    for _, b in faces])
                self.assertAlmostEqual(loss.item(), expected, places=5)
                loss.backward()
                got = {tuple(c) for c in np.argwhere(score.grad[0, 0].numpy() != 0)}
                self.assertEqual(got, pulled)
                # Raising every score, as a loss on the faces alone can, does not meet it.
                raised = train.face_margin_loss(score.detach() + 4, *args)
                self.assertAlmostEqual(raised.item(), loss.item(), places=5)

    def test_frames_of_a_batch_are_apart_and_a_frame_without_faces_adds_nothing(self):
        frames = [margin_frame([((20, 20, 60, 60), 0.0)], -1.0),
                  margin_frame([((20, 20, 60, 60), 2.0)], 5.0),
                  margin_frame([], 7.0)]
        logits, groups, weight = (torch.from_numpy(np.stack(part)[:, None])
                                  for part in list(zip(*frames))[:3])
        loss = train.face_margin_loss(logits, groups, weight)
        expected = (F.softplus(torch.tensor(-1.0)) + F.softplus(torch.tensor(3.0))) / 2
        self.assertAlmostEqual(loss.item(), expected.item(), places=5)
        # A frame that its face fills has no background to stand against, and adds nothing.
        filled = torch.zeros(1, 1, 4, 4, requires_grad=True)
        nothing = train.face_margin_loss(filled, torch.ones(1, 1, 4, 4, dtype=torch.int64),
                                         torch.ones(1, 1, 4, 4))
        nothing.backward()
        self.assertEqual(nothing.item(), 0)
        self.assertEqual(filled.grad.abs().sum().item(), 0)
        # Nor does a batch without faces.
        logits, groups, weight = (torch.from_numpy(part[None, None]) for part in frames[2][:3])
        logits.requires_grad_()
        none = train.face_margin_loss(logits, groups, weight)
        none.backward()
        self.assertEqual(none.item(), 0)
        self.assertEqual(logits.grad.abs().sum().item(), 0)


if __name__ == "__main__":
    unittest.main()
