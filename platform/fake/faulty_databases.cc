// FaultyDatabases: the connection and statement wrappers ask the plan before every
// call they hand on; a failed step moves the statement no further.
#include "platform/fake/faulty_databases.h"

#include <optional>

namespace {

// Puts a fault plan between callers and a wrapped Databases. A successful open comes back as a
// FaultyConnection, which wraps each statement it prepares, and both keep a plain pointer to the
// one FaultyDatabases, so step numbers run across all statements and connections. That object must
// therefore outlive what it hands out. Opens and steps can be made to fail; binds, column reads,
// resets and attaches go straight through.
class FaultyStatement : public DbStatement {
 public:
  FaultyStatement(FaultyDatabases* plan, std::unique_ptr<DbStatement> inner)
      : plan_(plan), inner_(std::move(inner)) {}

  void BindInteger(int index, int64_t value) override { inner_->BindInteger(index, value); }
  DbStep Step() override {
    DbStep planned;
    if (plan_->StepFails(&planned)) {
      failed_ = planned;
      return planned;
    }
    // A step that reaches the database ends the planned failure, so ErrorText speaks for the inner
    // statement again.
    failed_.reset();
    return inner_->Step();
  }
  std::string_view Text(int column) const override { return inner_->Text(column); }
  int64_t Integer(int column) const override { return inner_->Integer(column); }
  bool IsNull(int column) const override { return inner_->IsNull(column); }
  void Reset() override { inner_->Reset(); }
  std::string ErrorText() const override {
    return failed_ ? std::string("fault plan") : inner_->ErrorText();
  }

 private:
  FaultyDatabases* plan_;
  std::unique_ptr<DbStatement> inner_;
  std::optional<DbStep> failed_;
};

class FaultyConnection : public DbConnection {
 public:
  FaultyConnection(FaultyDatabases* plan, std::unique_ptr<DbConnection> inner)
      : plan_(plan), inner_(std::move(inner)) {}

  std::unique_ptr<DbStatement> Prepare(std::string_view sql, std::string* err) override {
    // Recorded before the inner prepare, so SQL that fails to prepare is in the record too.
    plan_->RecordPrepare(sql);
    auto stmt = inner_->Prepare(sql, err);
    if (!stmt) return nullptr;
    return std::make_unique<FaultyStatement>(plan_, std::move(stmt));
  }
  bool AttachReadOnly(std::string_view path, std::string_view name, std::string* err) override {
    return inner_->AttachReadOnly(path, name, err);
  }

 private:
  FaultyDatabases* plan_;
  std::unique_ptr<DbConnection> inner_;
};

}  // namespace

void FaultyDatabases::FailOpen(DbOpen result, int times) {
  open_faults_ = times;
  open_result_ = result;
}

void FaultyDatabases::FailStep(int n, DbStep result, bool persistent) {
  step_at_ = n;
  step_result_ = result;
  step_persistent_ = persistent;
  // Numbering restarts here: with n = 3 the third step after this call fails, and when persistent
  // the fourth and later ones too.
  steps_ = 0;
}

void FaultyDatabases::ClearPlan() {
  open_faults_ = 0;
  step_at_ = 0;
}

DbOpen FaultyDatabases::OpenReadOnly(std::string_view path, uint32_t busy_ms,
                                     std::unique_ptr<DbConnection>* out, std::string* err) {
  opens_.push_back(OpenCall{std::string(path), busy_ms});
  if (open_faults_ != 0) {
    // Only a positive count runs down; kAlways is -1 and stays as it is.
    if (open_faults_ > 0) --open_faults_;
    ++faults_fired_;
    *err = std::string(path) + ": fault plan";
    return open_result_;
  }
  std::unique_ptr<DbConnection> inner;
  DbOpen r = inner_->OpenReadOnly(path, busy_ms, &inner, err);
  if (r == DbOpen::kOk) *out = std::make_unique<FaultyConnection>(this, std::move(inner));
  return r;
}

bool FaultyDatabases::StepFails(DbStep* result) {
  // Counted with or without a plan, and for failing steps too, so steps() includes those that
  // never reached the database.
  ++steps_;
  if (step_at_ <= 0) return false;
  const bool fails = step_persistent_ ? steps_ >= step_at_ : steps_ == step_at_;
  if (!fails) return false;
  *result = step_result_;
  ++faults_fired_;
  return true;
}
