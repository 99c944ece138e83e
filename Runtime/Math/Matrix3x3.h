#pragma once
// 3x3 float matrix, column-major: row r, column c is element c * 3 + r.

struct Matrix3x3f
{
    float m_Data[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    float& Get(int row, int column) { return m_Data[column * 3 + row]; }
    const float& Get(int row, int column) const { return m_Data[column * 3 + row]; }
    float& operator()(int row, int column) { return m_Data[column * 3 + row]; }
    const float& operator()(int row, int column) const { return m_Data[column * 3 + row]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }

    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }
};
