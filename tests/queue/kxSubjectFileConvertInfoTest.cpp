#include <gtest/gtest.h>

#include "kxObserver.h"
#include "kxSubjectFileConvertInfo.h"

namespace
{
class cJobReader : public kxObserver
{
public:
  ~cJobReader() override { DetachAll(); }
  void OnUpdate(kxSubject* subject) override
  {
    mSubject = subject;
    mJobId = static_cast<kxSubjectFileConvertInfo*>(subject)->GetJobInfo().mJobId;
  }
  kxSubject* mSubject = nullptr;
  int64_t mJobId = 0;
};

TEST(kxSubjectFileConvertInfoTest, ACopyCarriesTheJobAndNotifiesTheSameObservers)
{
  kxSubjectFileConvertInfo subject;
  cJobReader reader;
  subject.Attach(&reader);
  kxJobInfo job;
  job.mJobId = 7;
  subject.NotifyJob(job);
  EXPECT_EQ(reader.mJobId, 7);

  kxSubjectFileConvertInfo copy(subject);
  EXPECT_EQ(copy.GetJobInfo().mJobId, 7);
  job.mJobId = 8;
  copy.NotifyJob(job);
  EXPECT_EQ(reader.mSubject, &copy);
  EXPECT_EQ(reader.mJobId, 8);
  EXPECT_EQ(subject.GetJobInfo().mJobId, 7);
}
} // namespace
