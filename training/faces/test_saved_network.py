"""Tests that a kept copy of the face network, and the running average of its weights, come back
as they were saved, in floating point or in fixed point: python3 -m unittest discover -s
training/faces"""

import pathlib
import tempfile
import unittest

import torch

import engine
import train


class SavedNetworkTest(unittest.TestCase):
    def test_a_kept_copy_and_an_average_come_back_as_they_were(self):
        torch.manual_seed(0)
        image = torch.randint(0, 256, (1, 1, 32, 32)).float()
        sample = [(image,)]
        for folded, quantised in [(False, False), (True, False), (True, True)]:
            net = engine.FaceNet()
            if folded:
                net.fold()
            net.quantised = quantised
            train.recalibrate(net, sample)
            net.eval()
            with tempfile.TemporaryDirectory() as folder:
                copy, average = pathlib.Path(folder) / "copy.pt", pathlib.Path(folder) / "avg.pt"
                train.save_network(net, copy, elapsed=60.0, step=7)
                train.keep_average(net, sample, average, 60.0, 7, 0.998)
                for path in (copy, average):
                    with self.subTest(folded=folded, quantised=quantised, file=path.name):
                        saved = torch.load(path)
                        self.assertEqual((saved["elapsed"], saved["step"]), (60.0, 7))
                        back = engine.FaceNet()
                        train.take_saved_network(back, saved)
                        back.eval()
                        self.assertEqual((back.folded, back.quantised), (folded, quantised))
                        with torch.no_grad():
                            for got, want in zip(back(image), net(image)):
                                torch.testing.assert_close(got, want)


if __name__ == "__main__":
    unittest.main()
