#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace dng {

// Failures of the colour kit: impossible matrix shapes, singular inversions, tables read out of
// range, malformed profile files.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& what) : std::runtime_error(what) {}
};

class Vector;

// A small dense matrix of doubles, at most 4 x 4 like every matrix of the DNG model. The empty
// matrix has no rows and no columns.
class Matrix {
public:
    static constexpr int kMaxSize = 4;

    Matrix() = default;
    Matrix(int rows, int cols);  // zero-filled; throws for sizes outside 0..4
    Matrix(int rows, int cols, const std::vector<double>& rowMajor);

    static Matrix identity(int n);
    static Matrix diagonal(const Vector& v);

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    bool empty() const { return rows_ == 0 || cols_ == 0; }
    bool notEmpty() const { return !empty(); }

    double& operator()(int r, int c) { return m_[r][c]; }
    double operator()(int r, int c) const { return m_[r][c]; }

    double maxEntry() const;
    double minEntry() const;
    void scale(double s);
    // Same shape and every entry exactly equal.
    bool operator==(const Matrix& o) const;
    bool operator!=(const Matrix& o) const { return !(*this == o); }

private:
    int rows_ = 0;
    int cols_ = 0;
    double m_[kMaxSize][kMaxSize] = {};
};

class Vector {
public:
    Vector() = default;
    explicit Vector(int count);  // zero-filled
    Vector(std::initializer_list<double> values);

    int count() const { return count_; }
    bool empty() const { return count_ == 0; }
    double& operator[](int i) { return v_[i]; }
    double operator[](int i) const { return v_[i]; }
    double maxEntry() const;
    double minEntry() const;
    void scale(double s);
    bool operator==(const Vector& o) const;

private:
    int count_ = 0;
    double v_[Matrix::kMaxSize] = {};
};

Matrix operator*(const Matrix& a, const Matrix& b);
Vector operator*(const Matrix& a, const Vector& v);
Matrix operator*(double s, const Matrix& a);
Matrix operator+(const Matrix& a, const Matrix& b);
Matrix transpose(const Matrix& a);
// Gauss-Jordan inverse with partial pivoting of a square matrix; throws when singular.
Matrix invert(const Matrix& a);
// Square: the inverse. Wider or taller: the Moore-Penrose pseudo-inverse through the normal
// equations (rows > cols: (AᵀA)⁻¹Aᵀ; rows < cols: Aᵀ(AAᵀ)⁻¹).
Matrix pseudoInvert(const Matrix& a);
// Inverse of a camera-from-XYZ matrix A (channels x 3). For more than three channels a
// reduction matrix H (3 x channels) picks the inverse (H·A)⁻¹·H when its shape fits; otherwise
// the plain or pseudo-inverse.
Matrix invert(const Matrix& a, const Matrix& hint);

}  // namespace dng
