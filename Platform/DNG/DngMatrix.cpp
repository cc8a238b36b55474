/*
 * Carries out the small matrix and vector arithmetic of the colour code, up to 4 x 4, in fixed
 * arrays held inside each object. Sizes are checked once, on construction, and the operators check
 * that their operands' shapes agree; element access itself checks nothing, so loops must stay
 * within the stated shape. The inverses build on one another: the hinted form falls back to the
 * pseudo-inverse, which ends in the square Gauss-Jordan routine. Failures are thrown as Exception.
 */
#include <Platform/DNG/DngMatrix.h>

#include <algorithm>
#include <cmath>

namespace dng {

namespace {
// Zero is allowed, since empty matrices and vectors are valid values; a negative size or one above
// 4 would let loops run outside the fixed storage.
void checkSize(int rows, int cols) {
    if (rows < 0 || cols < 0 || rows > Matrix::kMaxSize || cols > Matrix::kMaxSize)
        throw Exception("matrix size " + std::to_string(rows) + "x" + std::to_string(cols) + " is outside 0..4");
}
}  // namespace

Matrix::Matrix(int rows, int cols) {
    checkSize(rows, cols);
    rows_ = rows;
    cols_ = cols;
}

// Delegates first, so the shape is known to be valid before the entry count is compared with it.
// In a 2 x 3 matrix, entry (1, 2) comes from index 1 * 3 + 2 = 5.
Matrix::Matrix(int rows, int cols, const std::vector<double>& rowMajor) : Matrix(rows, cols) {
    if (rowMajor.size() != size_t(rows) * size_t(cols)) throw Exception("matrix entry count does not match its shape");
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) m_[r][c] = rowMajor[size_t(r) * size_t(cols) + size_t(c)];
}

Matrix Matrix::identity(int n) {
    Matrix m(n, n);
    for (int i = 0; i < n; ++i) m(i, i) = 1.0;
    return m;
}

Matrix Matrix::diagonal(const Vector& v) {
    Matrix m(v.count(), v.count());
    for (int i = 0; i < v.count(); ++i) m(i, i) = v[i];
    return m;
}

double Matrix::maxEntry() const {
    if (empty()) return 0.0;
    // Starts from a real entry rather than 0, so a matrix of only negative entries still gives its
    // own largest one.
    double best = m_[0][0];
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < cols_; ++c) best = std::max(best, m_[r][c]);
    return best;
}

double Matrix::minEntry() const {
    if (empty()) return 0.0;
    double best = m_[0][0];
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < cols_; ++c) best = std::min(best, m_[r][c]);
    return best;
}

void Matrix::scale(double s) {
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < cols_; ++c) m_[r][c] *= s;
}

bool Matrix::operator==(const Matrix& o) const {
    if (rows_ != o.rows_ || cols_ != o.cols_) return false;
    // Only cells inside the shape are compared. A NaN entry makes a matrix unequal even to itself.
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < cols_; ++c)
            if (m_[r][c] != o.m_[r][c]) return false;
    return true;
}

Vector::Vector(int count) {
    checkSize(count, 1);
    count_ = count;
}

// The delegated constructor throws for more than four values before any is copied.
Vector::Vector(std::initializer_list<double> values) : Vector(int(values.size())) {
    int i = 0;
    for (double v : values) v_[i++] = v;
}

double Vector::maxEntry() const {
    if (empty()) return 0.0;
    return *std::max_element(v_, v_ + count_);
}

double Vector::minEntry() const {
    if (empty()) return 0.0;
    return *std::min_element(v_, v_ + count_);
}

void Vector::scale(double s) {
    for (int i = 0; i < count_; ++i) v_[i] *= s;
}

bool Vector::operator==(const Vector& o) const {
    // The counts are compared first, so vectors of different length are unequal even when the
    // longer one merely ends in zeros.
    return count_ == o.count_ && std::equal(v_, v_ + count_, o.v_);
}

Matrix operator*(const Matrix& a, const Matrix& b) {
    if (a.cols() != b.rows()) throw Exception("matrix product of mismatched shapes");
    Matrix m(a.rows(), b.cols());
    for (int r = 0; r < a.rows(); ++r)
        for (int c = 0; c < b.cols(); ++c) {
            double s = 0.0;
            for (int k = 0; k < a.cols(); ++k) s += a(r, k) * b(k, c);
            m(r, c) = s;
        }
    return m;
}

Vector operator*(const Matrix& a, const Vector& v) {
    if (a.cols() != v.count()) throw Exception("matrix-vector product of mismatched shapes");
    Vector out(a.rows());
    for (int r = 0; r < a.rows(); ++r) {
        double s = 0.0;
        for (int k = 0; k < a.cols(); ++k) s += a(r, k) * v[k];
        out[r] = s;
    }
    return out;
}

Matrix operator*(double s, const Matrix& a) {
    Matrix m = a;
    m.scale(s);
    return m;
}

Matrix operator+(const Matrix& a, const Matrix& b) {
    if (a.rows() != b.rows() || a.cols() != b.cols()) throw Exception("matrix sum of mismatched shapes");
    Matrix m(a.rows(), a.cols());
    for (int r = 0; r < a.rows(); ++r)
        for (int c = 0; c < a.cols(); ++c) m(r, c) = a(r, c) + b(r, c);
    return m;
}

Matrix transpose(const Matrix& a) {
    Matrix m(a.cols(), a.rows());
    for (int r = 0; r < a.rows(); ++r)
        for (int c = 0; c < a.cols(); ++c) m(c, r) = a(r, c);
    return m;
}

// Works on the rows of [A | I] until the left half is the identity; the right half is then the
// inverse. For rows (0, 2) and (4, 0), the first column swaps the rows and divides by 4, the
// second divides by 2, leaving (0, 0.25) and (0.5, 0).
Matrix invert(const Matrix& a) {
    if (a.rows() != a.cols() || a.empty()) throw Exception("cannot invert a non-square matrix");
    const int n = a.rows();
    double w[Matrix::kMaxSize][2 * Matrix::kMaxSize] = {};
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) w[r][c] = a(r, c);
        w[r][n + r] = 1.0;
    }
    for (int col = 0; col < n; ++col) {
        // Taking the largest remaining entry of the column avoids dividing by a zero or tiny
        // diagonal and limits rounding error.
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::fabs(w[r][col]) > std::fabs(w[pivot][col])) pivot = r;
        // Relative to the matrix's scale, so that a well-conditioned tiny matrix still inverts.
        const double scale = std::max(std::fabs(a.maxEntry()), std::fabs(a.minEntry()));
        // Written as a negated comparison so that a NaN pivot, and the all-zero matrix with its
        // scale of 0, are rejected too.
        if (!(std::fabs(w[pivot][col]) > 1e-12 * scale)) throw Exception("matrix is singular");
        if (pivot != col)
            for (int c = 0; c < 2 * n; ++c) std::swap(w[pivot][c], w[col][c]);
        // Copied out because the loop overwrites the diagonal entry with 1 while later columns
        // still need the old value; the factor f below is copied for the same reason.
        const double d = w[col][col];
        for (int c = 0; c < 2 * n; ++c) w[col][c] /= d;
        for (int r = 0; r < n; ++r) {
            if (r == col) continue;
            const double f = w[r][col];
            if (f == 0.0) continue;
            for (int c = 0; c < 2 * n; ++c) w[r][c] -= f * w[col][c];
        }
    }
    Matrix m(n, n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) m(r, c) = w[r][n + c];
    return m;
}

Matrix pseudoInvert(const Matrix& a) {
    if (a.empty()) throw Exception("cannot invert an empty matrix");
    if (a.rows() == a.cols()) return invert(a);
    const Matrix t = transpose(a);
    // The product is formed on the smaller side: a 4 x 3 matrix gives a 3 x 3 one to invert and a
    // 3 x 4 result. If the columns are linearly dependent, that inversion throws.
    if (a.rows() > a.cols()) return invert(t * a) * t;
    return t * invert(a * t);
}

Matrix invert(const Matrix& a, const Matrix& hint) {
    // An empty or misshapen hint is ignored, not reported. With a 4 x 3 matrix and a 3 x 4 hint,
    // H·A is 3 x 3 and the result times A is the identity.
    if (a.rows() > a.cols() && hint.rows() == a.cols() && hint.cols() == a.rows()) return invert(hint * a) * hint;
    return pseudoInvert(a);
}

}  // namespace dng
