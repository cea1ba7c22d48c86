// stage_search.cpp -- explores the stage from an archive of distinct ball situations: each
// round picks promising, little-tried situations, restores them and tries short random button
// runs from there, keeping every new situation it reaches. Guided by the distance to a goal.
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

std::vector<Point> Goals(bool special) {
  std::vector<Point> goals;
  for (const StageObject& o : g_objects) {
    if (o.active != 0 && o.isGoal != 0 && (o.kind == KindSpecialGoal) == special) goals.push_back(Centre(o.quad));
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

struct Cell {
  std::shared_ptr<GameSnapshot> state;
  std::vector<std::uint8_t> path;
  double distance = 0;
  int visits = 0;
};

using CellKey = std::tuple<int, int, int, int, int>;

// Situations that differ only by a few pixels, degrees or frames count as one.
CellKey KeyOf(std::size_t frames) {
  const Point c = Centre(g_ball);
  const int charge = g_chargeFrames == 0 ? 0 : (g_chargeFrames < 10 ? 1 : (g_chargeFrames == 10 ? 2 : 3));
  return {static_cast<int>(c.x / 12), static_cast<int>(c.y / 12), static_cast<int>(g_aimAngle / 6),
          charge, static_cast<int>(frames / 24)};
}

// A run of one button combination: turning, charging, turning while charging, or waiting.
std::pair<std::uint8_t, int> RandomRun(std::mt19937& rng) {
  static const std::uint8_t kChoices[] = {0, 0, 0, kReplayMiddle, kReplayMiddle, kReplayRight, kReplayRight,
                                          kReplayLeft, kReplayMiddle | kReplayRight, kReplayMiddle | kReplayLeft};
  const std::uint8_t b = kChoices[rng() % (sizeof kChoices)];
  const int length = (b & kReplayMiddle) != 0 ? 1 + static_cast<int>(rng() % 12) : 1 + static_cast<int>(rng() % 30);
  return {b, length};
}

}  // namespace

bool SearchStage(std::uint32_t seed, const SearchLimits& limits, std::vector<std::uint8_t>& buttons,
                 double* closest, bool shortcut) {
  std::mt19937 rng(seed);
  const int used = UsedObjectCount();
  auto start = std::make_shared<GameSnapshot>();
  SaveGame(*start, used);
  const std::vector<Point> goals = Goals(shortcut);
  const FrameOutcome wanted = shortcut ? FrameOutcome::Shortcut : FrameOutcome::Clear;
  if (goals.empty()) return false;

  std::map<CellKey, Cell> archive;
  archive[KeyOf(0)] = Cell{start, {}, Distance(goals), 0};
  std::vector<std::uint8_t> best;
  double bestDistance = 1e18;
  int roundsAfterFind = 0;
  for (int round = 0; round < limits.rounds && roundsAfterFind < 20; ++round) {
    if (!best.empty()) ++roundsAfterFind;
    // The most promising cells first; trying a cell makes it less promising next time.
    std::vector<Cell*> order;
    order.reserve(archive.size());
    for (auto& entry : archive) order.push_back(&entry.second);
    std::sort(order.begin(), order.end(), [](const Cell* a, const Cell* b) {
      return a->distance + 12.0 * a->visits < b->distance + 12.0 * b->visits;
    });
    std::vector<Cell*> picks(order.begin(), order.begin() + std::min<std::size_t>(order.size(), limits.picksPerRound));
    for (int k = 0; k < limits.picksPerRound / 2 && !order.empty(); ++k) picks.push_back(order[rng() % order.size()]);

    for (Cell* cell : picks) {
      ++cell->visits;
      const std::shared_ptr<GameSnapshot> from = cell->state;
      const std::vector<std::uint8_t> fromPath = cell->path;  // the archive may change below
      for (int e = 0; e < limits.runsPerPick; ++e) {
        RestoreGame(*from);
        const auto [b, length] = RandomRun(rng);
        std::vector<std::uint8_t> path = fromPath;
        bool dead = false;
        for (int k = 0; k < length && !dead; ++k) {
          path.push_back(b);
          const FrameOutcome outcome = RunHeadlessFrame(b);
          if (outcome == wanted) {
            if (best.empty() || path.size() < best.size()) best = path;
            dead = true;
          } else if (outcome == FrameOutcome::Miss && limits.allowMisses) {
            continue;  // the next frame rebuilds the board: try on from the start cells
          } else if (outcome != FrameOutcome::Nothing) {
            dead = true;  // a miss or the other kind of goal: not the way this search goes
          }
        }
        if (dead || static_cast<int>(path.size()) > limits.maxFrames) continue;
        const double distance = Distance(goals);
        bestDistance = std::min(bestDistance, distance);
        const CellKey key = KeyOf(path.size());
        auto it = archive.find(key);
        if (it == archive.end() || path.size() < it->second.path.size()) {
          auto state = std::make_shared<GameSnapshot>();
          SaveGame(*state, used);
          const int visits = it == archive.end() ? 0 : it->second.visits;
          archive[key] = Cell{state, std::move(path), distance, visits};
        }
      }
    }
  }
  if (best.empty() && closest != nullptr) *closest = bestDistance;
  RestoreGame(*start);
  buttons = best;
  return !best.empty();
}
