/*
 * Picks a spread-out subset of keypoints by splitting a list of nodes into quadrants. Full passes
 * split every node that holds more than one keypoint; once another such pass could exceed the
 * wanted number, only the fullest nodes are split, one at a time. Nodes without keypoints are
 * dropped at once, so each one left at the end can supply its strongest. Candidates are iterators
 * into the list, which stay valid while other nodes come and go.
 */
#include "align/global/corner_quadtree.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <utility>

#include "support/check.h"

namespace qohdr {
namespace {

using Nodes = std::list<CornerQuadNode>;
using Candidates = std::vector<Nodes::iterator>;  // nodes that can be split further

// A row of roughly square nodes, without those that hold nothing.
Nodes root_nodes(const std::vector<cv::KeyPoint>& keypoints, cv::Size area) {
  const auto width = static_cast<float>(area.width);
  // An area of 1920 x 1080 gives 1.78 and so two roots 960 wide; a tall one rounds to 0 and still
  // gets one.
  const int count = std::max(1, static_cast<int>(std::round(width / area.height)));
  const float root_width = width / count;
  std::vector<CornerQuadNode> roots(count);
  for (int k = 0; k < count; ++k) {
    roots[k].bounds = {cv::Point(static_cast<int>(root_width * k), 0),
                       cv::Point(static_cast<int>(root_width * (k + 1)), area.height)};
  }
  for (const cv::KeyPoint& k : keypoints) {
    roots[std::clamp(static_cast<int>(k.pt.x / root_width), 0, count - 1)].kps.push_back(k);
  }
  std::erase_if(roots, [](const CornerQuadNode& root) { return root.kps.empty(); });
  return {roots.begin(), roots.end()};
}

// Replaces a node by its quadrants, which go to the front of the list.
void split(Nodes& nodes, Nodes::iterator node, Candidates& candidates) {
  for (CornerQuadNode& child : split_corner_quad(*node)) {
    if (child.kps.empty()) continue;
    nodes.push_front(std::move(child));
    if (!nodes.front().final()) candidates.push_back(nodes.begin());
  }
  nodes.erase(node);
}

Candidates split_all(Nodes& nodes) {
  Candidates candidates;
  // Steps on before the split erases the node. The children go to the front, behind the iterator,
  // so a pass does not split them again.
  for (auto next = nodes.begin(); next != nodes.end();) {
    const auto node = next++;
    if (!node->final()) split(nodes, node, candidates);
  }
  return candidates;
}

Candidates split_fullest_first(Nodes& nodes, Candidates parents, int wanted) {
  std::ranges::stable_sort(parents, {}, [](Nodes::iterator node) { return node->kps.size(); });
  Candidates candidates;
  // The fullest are at the back after the ascending sort. A split adds up to three nodes, so this
  // can end at most two above `wanted`.
  for (; !parents.empty() && std::ssize(nodes) < wanted; parents.pop_back()) {
    split(nodes, parents.back(), candidates);
  }
  return candidates;
}

}  // namespace

std::array<CornerQuadNode, 4> split_corner_quad(const CornerQuadNode& node) {
  const cv::Point first = node.bounds.tl(), last = node.bounds.br();
  // Rounded up: a width of 5 splits into 3 and 2. A keypoint exactly on the cut goes to the right
  // or lower child.
  const cv::Point cut(first.x + (node.bounds.width + 1) / 2,
                      first.y + (node.bounds.height + 1) / 2);
  std::array<CornerQuadNode, 4> children;
  children[0].bounds = {first, cut};
  children[1].bounds = {cv::Point(cut.x, first.y), cv::Point(last.x, cut.y)};
  children[2].bounds = {cv::Point(first.x, cut.y), cv::Point(cut.x, last.y)};
  children[3].bounds = {cut, last};
  for (const cv::KeyPoint& k : node.kps) {
    children[(k.pt.x < cut.x ? 0 : 1) + (k.pt.y < cut.y ? 0 : 2)].kps.push_back(k);
  }
  return children;
}

std::vector<cv::KeyPoint> distribute_corners_quadtree(const std::vector<cv::KeyPoint>& keypoints,
                                                      cv::Size area, int wanted) {
  QO_ASSERT(area.width > 0 && area.height > 0);
  Nodes nodes = root_nodes(keypoints, area);
  Candidates candidates;
  bool nearly_enough = false;  // another full pass could overshoot
  // A pass that adds no node ends the loop. Keypoints at the same position would otherwise be
  // split for ever, as they always land in one quadrant together.
  size_t before = 0;
  do {
    before = nodes.size();
    candidates = nearly_enough ? split_fullest_first(nodes, candidates, wanted) : split_all(nodes);
    // Each candidate can add three nodes: 40 nodes with 25 candidates could become 115, so with
    // 100 wanted the full passes stop here.
    nearly_enough |= std::ssize(nodes) + 3 * std::ssize(candidates) > wanted;
  } while (std::ssize(nodes) < wanted && nodes.size() != before);

  std::vector<cv::KeyPoint> strongest;
  for (const CornerQuadNode& node : nodes) {
    // Of equally strong keypoints the first is kept. The result follows the order of the nodes,
    // not strength.
    strongest.push_back(*std::ranges::max_element(node.kps, {}, &cv::KeyPoint::response));
  }
  return strongest;
}

}  // namespace qohdr
