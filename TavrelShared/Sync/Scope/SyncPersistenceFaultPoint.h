#pragma once

// The named commit points of the stored sync persistence at which an optional fault hook is asked
// before (and after) a save. Tests throw from the hook to prove that a failed step leaves nothing
// half-saved; the application installs no hook.

#include <QString>

#include <functional>

namespace tavrel {

class S3PersistenceFaultPoint {
public:
    enum class Case {
        beforeApplyCommit,
        afterApplyCommit,
        beforeMediaMetadataCommit,
        afterMediaMetadataCommit,
        beforeBootstrapCommit,
        afterBootstrapCommit,
        beforeDeltaCommit,
        afterDeltaCommit,
        beforeContentReconcileCommit,
        beforeLearningReconcileCommit,
    };

    // The four points of one item's commit carry that item's sync kind text.
    [[nodiscard]] static S3PersistenceFaultPoint beforeApplyCommit(QString kind) { return {Case::beforeApplyCommit, std::move(kind)}; }
    [[nodiscard]] static S3PersistenceFaultPoint afterApplyCommit(QString kind) { return {Case::afterApplyCommit, std::move(kind)}; }
    [[nodiscard]] static S3PersistenceFaultPoint beforeMediaMetadataCommit(QString kind)
    {
        return {Case::beforeMediaMetadataCommit, std::move(kind)};
    }
    [[nodiscard]] static S3PersistenceFaultPoint afterMediaMetadataCommit(QString kind)
    {
        return {Case::afterMediaMetadataCommit, std::move(kind)};
    }
    [[nodiscard]] static S3PersistenceFaultPoint beforeBootstrapCommit() { return {Case::beforeBootstrapCommit, {}}; }
    [[nodiscard]] static S3PersistenceFaultPoint afterBootstrapCommit() { return {Case::afterBootstrapCommit, {}}; }
    [[nodiscard]] static S3PersistenceFaultPoint beforeDeltaCommit() { return {Case::beforeDeltaCommit, {}}; }
    [[nodiscard]] static S3PersistenceFaultPoint afterDeltaCommit() { return {Case::afterDeltaCommit, {}}; }
    [[nodiscard]] static S3PersistenceFaultPoint beforeContentReconcileCommit() { return {Case::beforeContentReconcileCommit, {}}; }
    [[nodiscard]] static S3PersistenceFaultPoint beforeLearningReconcileCommit() { return {Case::beforeLearningReconcileCommit, {}}; }

    [[nodiscard]] Case which() const { return m_case; }
    // Empty for the points that carry no kind.
    [[nodiscard]] const QString &kind() const { return m_kind; }

    friend bool operator==(const S3PersistenceFaultPoint &, const S3PersistenceFaultPoint &) = default;

private:
    S3PersistenceFaultPoint(Case which, QString kind) : m_case(which), m_kind(std::move(kind)) {}

    Case m_case;
    QString m_kind;
};

// The hook: returns, or throws a failure of its own choosing at that point.
using S3PersistenceFaultHook = std::function<void(const S3PersistenceFaultPoint &)>;

} // namespace tavrel
