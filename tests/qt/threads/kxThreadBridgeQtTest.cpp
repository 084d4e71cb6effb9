#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include "kxFunctionalThreadBridgeFunctor.h"
#include "kxThreadBridgeQt.h"

namespace
{
// Records where it ran and when it was destroyed.
class cProbe : public kxThreadBridge::cFunctor
{
public:
  cProbe(std::atomic<bool>& destroyed, QThread*& ranOn) : mDestroyed(destroyed), mRanOn(ranOn) {}
  ~cProbe() override { mDestroyed = true; }
  void Execute() override { mRanOn = QThread::currentThread(); }

private:
  std::atomic<bool>& mDestroyed;
  QThread*& mRanOn;
};

bool IsGuiThread()
{
  return QThread::currentThread() == QApplication::instance()->thread();
}
} // namespace

TEST(kxThreadBridgeQtTest, OnTheGuiThreadTheFunctorRunsBeforeTheCallReturns)
{
  kxThreadBridgeQt bridge;
  bool ran = false;
  bridge.ExecuteAsync([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(kxThreadBridgeQtTest, FunctorsFromWorkerThreadsRunOnTheGuiThreadInPostingOrder)
{
  kxThreadBridgeQt bridge;
  std::vector<int> order[2];
  std::atomic<int> onGui{0};
  std::vector<std::thread> workers;
  for (int worker = 0; worker < 2; ++worker)
    workers.emplace_back([&, worker] {
      for (int i = 0; i < 200; ++i)
        bridge.ExecuteAsync([&, worker, i] {
          order[worker].push_back(i);
          onGui += IsGuiThread();
        });
    });
  for (auto& worker : workers)
    worker.join();
  EXPECT_TRUE(order[0].empty() && order[1].empty());
  QTRY_COMPARE_WITH_TIMEOUT(order[0].size() + order[1].size(), size_t(400), 10000);
  EXPECT_EQ(400, onGui.load());
  for (const auto& sequence : order)
    for (int i = 0; i < 200; ++i)
      ASSERT_EQ(i, sequence[i]);
}

TEST(kxThreadBridgeQtTest, SynchronousCallFromAWorkerReturnsOnlyAfterTheFunctorRan)
{
  kxThreadBridgeQt bridge;
  std::atomic<bool> ran{false};
  std::atomic<bool> ranBeforeReturn{false};
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    bridge.ExecuteSync(std::make_shared<kxFunctionalThreadBridgeFunctor>([&] { ran = IsGuiThread(); }));
    ranBeforeReturn = ran.load();
    returned = true;
  });
  QTRY_VERIFY_WITH_TIMEOUT(returned.load(), 10000);
  worker.join();
  EXPECT_TRUE(ranBeforeReturn);
}

TEST(kxThreadBridgeQtTest, DroppedFunctorStillRunsAndIsDestroyedAfterwards)
{
  kxThreadBridgeQt bridge;
  std::atomic<bool> destroyed{false};
  QThread* ranOn = nullptr;
  std::thread worker([&] { bridge.ExecuteAsync(std::make_shared<cProbe>(destroyed, ranOn)); });
  worker.join();
  EXPECT_FALSE(destroyed);
  QTRY_VERIFY_WITH_TIMEOUT(destroyed.load(), 10000);
  EXPECT_EQ(QApplication::instance()->thread(), ranOn);
}

TEST(kxThreadBridgeQtTest, DestroyingTheBridgeReleasesQueuedFunctorsUnrun)
{
  std::atomic<bool> destroyed{false};
  QThread* ranOn = nullptr;
  {
    kxThreadBridgeQt bridge;
    std::thread worker([&] { bridge.ExecuteAsync(std::make_shared<cProbe>(destroyed, ranOn)); });
    worker.join();
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(nullptr, ranOn);
}

TEST(kxThreadBridgeQtTest, AThrowingFunctorIsLoggedAndTheNextOneStillRuns)
{
  kxThreadBridgeQt bridge;
  bool nextRan = false;
  testing::internal::CaptureStdout();
  std::thread worker([&] {
    bridge.ExecuteAsync([] { throw std::runtime_error("broken functor"); });
    bridge.ExecuteAsync([&] { nextRan = true; });
  });
  worker.join();
  QTRY_VERIFY_WITH_TIMEOUT(nextRan, 10000);
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("broken functor"));
}
