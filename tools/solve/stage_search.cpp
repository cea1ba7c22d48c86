// stage_search.cpp -- beam search over short button runs, guided by the distance to a goal.
#include "stage_search.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <tuple>

#include "game/ball.h"
#include "game/board.h"
#include "headless_play.h"
#include "replay_file.h"

namespace {

struct Point {
  double x, y;
};

Point Centre(const SpriteQuad& q) {
  return {(q.vertices[0].x + q.vertices[2].x) / 2.0, (q.vertices[0].y + q.vertices[2].y) / 2.0};
}

std::vector<Point> PlainGoals() {
  std::vector<Point> goals;
  for (const StageObject& o : g_objects) {
    if (o.active != 0 && o.isGoal != 0 && o.kind != KindSpecialGoal) goals.push_back(Centre(o.quad));
  }
  return goals;
}

// How far the ball is from the nearest plain goal; height counts double, since the ball gains
// height only by launching, while it crosses the board by itself.
double Distance(const std::vector<Point>& goals) {
  const Point b = Centre(g_ball);
  double best = 1e18;
  for (const Point& g : goals) best = std::min(best, std::hypot(b.x - g.x, 2.0 * (b.y - g.y)));
  return best;
}

struct Node {
  std::shared_ptr<GameSnapshot> state;
  std::vector<std::uint8_t> path;
  double score = 0;
};

// A run of one button combination: turning, charging, turning while charging, or waiting.
std::pair<std::uint8_t, int> RandomRun(std::mt19937& rng) {
  static const std::uint8_t kChoices[] = {0, 0, 0, kReplayMiddle, kReplayMiddle, kReplayRight, kReplayRight,
                                          kReplayLeft, kReplayMiddle | kReplayRight, kReplayMiddle | kReplayLeft};
  const std::uint8_t b = kChoices[rng() % (sizeof kChoices)];
  const int length = (b & kReplayMiddle) != 0 ? 1 + static_cast<int>(rng() % 12) : 1 + static_cast<int>(rng() % 30);
  return {b, length};
}

}  // namespace

bool SearchStage(std::uint32_t seed, const SearchLimits& limits, std::vector<std::uint8_t>& buttons) {
  std::mt19937 rng(seed);
  auto start = std::make_shared<GameSnapshot>();
  SaveGame(*start);
  const std::vector<Point> goals = PlainGoals();
  if (goals.empty()) return false;

  std::vector<Node> beam{Node{start, {}, Distance(goals)}};
  std::vector<std::uint8_t> best;
  while (!beam.empty() && best.empty()) {
    std::map<std::tuple<int, int, int, int, int>, Node> children;  // one survivor per coarse state
    for (const Node& node : beam) {
      if (static_cast<int>(node.path.size()) >= limits.maxFrames) continue;
      for (int e = 0; e < limits.expansions; ++e) {
        RestoreGame(*node.state);
        const auto [b, length] = RandomRun(rng);
        std::vector<std::uint8_t> path = node.path;
        bool dead = false;
        for (int k = 0; k < length && !dead; ++k) {
          path.push_back(b);
          const FrameOutcome outcome = RunHeadlessFrame(b);
          if (outcome == FrameOutcome::Clear) {
            if (best.empty() || path.size() < best.size()) best = path;
            dead = true;
          } else if (outcome != FrameOutcome::Nothing) {
            dead = true;
          }
        }
        if (dead) continue;
        const Point c = Centre(g_ball);
        const auto key = std::make_tuple(static_cast<int>(c.x / 6), static_cast<int>(c.y / 6),
                                         static_cast<int>(g_aimAngle / 4), g_chargeFrames == 0 ? 0 : 1,
                                         static_cast<int>(g_launchPower));
        const double score = Distance(goals) + 0.05 * static_cast<double>(path.size());
        auto it = children.find(key);
        if (it == children.end() || score < it->second.score) {
          auto state = std::make_shared<GameSnapshot>();
          SaveGame(*state);
          children[key] = Node{state, std::move(path), score};
        }
      }
    }
    beam.clear();
    for (auto& entry : children) beam.push_back(std::move(entry.second));
    std::sort(beam.begin(), beam.end(), [](const Node& a, const Node& b) { return a.score < b.score; });
    if (static_cast<int>(beam.size()) > limits.beamWidth) beam.resize(limits.beamWidth);
  }
  RestoreGame(*start);
  buttons = best;
  return !best.empty();
}
