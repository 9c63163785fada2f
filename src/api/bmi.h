// The Basic Model Interface 2.0 (CSDMS) as a C++ abstract class: every
// function of the interface, each returning kBmiSuccess or kBmiFailure, its
// results through the out-parameters, as the interface's C binding does.
// Names and arguments follow the interface's function list; a model
// implements all of them and answers kBmiFailure where one does not apply.
#pragma once
#include <string>
#include <vector>

namespace kinflow {

namespace bmi {

inline constexpr int kBmiSuccess = 0;
inline constexpr int kBmiFailure = 1;

class Bmi {
 public:
  virtual ~Bmi() = default;

  // Model control.
  virtual int Initialize(const std::string& configFile) = 0;
  virtual int Update() = 0;
  virtual int UpdateUntil(double time) = 0;
  virtual int Finalize() = 0;

  // Model information.
  virtual int GetComponentName(std::string& name) = 0;
  virtual int GetInputItemCount(int& count) = 0;
  virtual int GetOutputItemCount(int& count) = 0;
  virtual int GetInputVarNames(std::vector<std::string>& names) = 0;
  virtual int GetOutputVarNames(std::vector<std::string>& names) = 0;

  // Variable information.
  virtual int GetVarGrid(const std::string& name, int& grid) = 0;
  virtual int GetVarType(const std::string& name, std::string& type) = 0;
  virtual int GetVarUnits(const std::string& name, std::string& units) = 0;
  virtual int GetVarItemsize(const std::string& name, int& size) = 0;
  virtual int GetVarNbytes(const std::string& name, int& nbytes) = 0;
  virtual int GetVarLocation(const std::string& name, std::string& location) = 0;

  // Time.
  virtual int GetCurrentTime(double& time) = 0;
  virtual int GetStartTime(double& time) = 0;
  virtual int GetEndTime(double& time) = 0;
  virtual int GetTimeUnits(std::string& units) = 0;
  virtual int GetTimeStep(double& step) = 0;

  // Getters and setters; dest and src hold the variable's items (its type).
  virtual int GetValue(const std::string& name, void* dest) = 0;
  virtual int GetValuePtr(const std::string& name, void** ptr) = 0;
  virtual int GetValueAtIndices(const std::string& name, void* dest, const int* indices,
                                int count) = 0;
  virtual int SetValue(const std::string& name, const void* src) = 0;
  virtual int SetValueAtIndices(const std::string& name, const int* indices, int count,
                                const void* src) = 0;

  // Grid information.
  virtual int GetGridRank(int grid, int& rank) = 0;
  virtual int GetGridSize(int grid, int& size) = 0;
  virtual int GetGridType(int grid, std::string& type) = 0;
  // Uniform rectilinear grids.
  virtual int GetGridShape(int grid, int* shape) = 0;
  virtual int GetGridSpacing(int grid, double* spacing) = 0;
  virtual int GetGridOrigin(int grid, double* origin) = 0;
  // Rectilinear, structured quadrilateral and unstructured grids.
  virtual int GetGridX(int grid, double* x) = 0;
  virtual int GetGridY(int grid, double* y) = 0;
  virtual int GetGridZ(int grid, double* z) = 0;
  // Unstructured grids.
  virtual int GetGridNodeCount(int grid, int& count) = 0;
  virtual int GetGridEdgeCount(int grid, int& count) = 0;
  virtual int GetGridFaceCount(int grid, int& count) = 0;
  virtual int GetGridEdgeNodes(int grid, int* edgeNodes) = 0;
  virtual int GetGridFaceEdges(int grid, int* faceEdges) = 0;
  virtual int GetGridFaceNodes(int grid, int* faceNodes) = 0;
  virtual int GetGridNodesPerFace(int grid, int* nodesPerFace) = 0;
};

}  // namespace bmi

}  // namespace kinflow
