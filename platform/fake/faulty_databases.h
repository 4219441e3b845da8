// A Databases decorator with a fault plan, for the error paths of the user sources:
// it hands every call to other Databases (the real SQLite ones on a temp dir, say)
// unless the plan says it fails. It records each open and each statement prepared,
// and counts the faults that fired.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/database.h"

class FaultyDatabases : public Databases {
 public:
  static constexpr int kAlways = -1;

  struct OpenCall {
    std::string path;
    uint32_t busy_ms;
  };

  explicit FaultyDatabases(Databases* inner) : inner_(inner) {}

  // The plan.
  /// The next `times` opens answer result (with *err "fault plan") and no connection.
  void FailOpen(DbOpen result, int times = kAlways);
  /// Step number n (1-based, counted over every statement of every connection)
  /// answers result instead of reaching the database; when persistent, every step
  /// from n on does.
  void FailStep(int n, DbStep result, bool persistent = false);
  void ClearPlan();

  // The record.
  const std::vector<OpenCall>& opens() const { return opens_; }
  const std::vector<std::string>& prepared() const { return prepared_; }
  int steps() const { return steps_; }
  int faults_fired() const { return faults_fired_; }

  DbOpen OpenReadOnly(std::string_view path, uint32_t busy_ms, std::unique_ptr<DbConnection>* out,
                      std::string* err) override;

  /// For the decorated statements: the planned answer of the next step, if any.
  bool StepFails(DbStep* result);
  void RecordPrepare(std::string_view sql) { prepared_.emplace_back(sql); }

 private:
  Databases* inner_;
  int open_faults_ = 0;  // kAlways: never runs out
  DbOpen open_result_ = DbOpen::kOk;
  int step_at_ = 0;  // 0: no step fails
  bool step_persistent_ = false;
  DbStep step_result_ = DbStep::kError;
  std::vector<OpenCall> opens_;
  std::vector<std::string> prepared_;
  int steps_ = 0;
  int faults_fired_ = 0;
};
