// The sample BBS in each host's form, as `pardavel-fixture --host KIND --sample`
// writes it: found from the host's home folder and read through that host's source,
// with the users each host lists (the sample's deleted and hidden users are kept out
// by every host, in the way each one keeps them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/host/users/host_user_sources.h"
#include "tests/kit_host_users/source_world.h"
#include "tools/fixture/description.h"
#include "tools/fixture/host_bases.h"

namespace {

TEST(SampleBases, EachHostListsTheSampleUsers) {
  fixture::BbsDescription sample;
  std::string err;
  ASSERT_TRUE(fixture::ParseDescription(fixture::SampleDescription(), &sample, &err)) << err;
  ASSERT_TRUE(sample.users);
  struct Row {
    fixture::HostKind kind;
    size_t read;  // users the source reads: a host that deletes rows has fewer
    const char* first;
  };
  const Row rows[] = {
      {fixture::HostKind::kSynchronet, 61, "Sysop|Amersfoort|10:09 07-21-25|255|03FFFFFF|listed"},
      {fixture::HostKind::kSynchronetDat, 61, "Sysop|Amersfoort|10:09 07-21-25|99|03FFFFFF|listed"},
      {fixture::HostKind::kEnigma, 60, "Sysop|Amersfoort|10:09 07-21-25|100|00000000|listed"},
      {fixture::HostKind::kWwiv, 61, "SYSOP|Amersfoort|10:09 07-21-25|255|0000FFFF|listed"},
      {fixture::HostKind::kMystic, 61, "Sysop|Amersfoort|10:09 07-21-25|255|03FFFFFF|listed"},
      {fixture::HostKind::kTalisman, 59, "Sysop|Amersfoort|10:09 07-21-25|255|00000000|listed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(fixture::HostKindName(row.kind)));
    host_test::SourceWorld world(2 * 3600);
    const std::string home = world.scratch().path() + "bbs";
    fixture::HostDescription host{.kind = row.kind, .utc_offset_seconds = 2 * 3600};
    ASSERT_TRUE(fixture::WriteHostBase(home, host, *sample.users, &err)) << err;
    UserBase base;
    ASSERT_TRUE(RecogniseUserBase(home, &base, &err)) << err;
    EXPECT_EQ(base.Kind, fixture::HostKindName(row.kind));
    auto source = HostUserSources()[static_cast<size_t>(row.kind)].make(base);
    auto read = host_test::ReadAll(*source);
    ASSERT_EQ(read.open, kDosOk) << read.why;
    ASSERT_EQ(read.lines.size(), row.read);
    EXPECT_EQ(read.lines[0], row.first);
    size_t listed = 0;
    for (const std::string& line : read.lines) listed += line.ends_with("|listed");
    EXPECT_EQ(listed, 59u) << "all but the deleted and the hidden user";
  }
}

}  // namespace
