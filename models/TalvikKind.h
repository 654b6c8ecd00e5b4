#ifndef CORVANTA_MODELS_TALVIKKIND_H
#define CORVANTA_MODELS_TALVIKKIND_H

namespace Simulation {
namespace StatusModel {

class PenetranceModel;

// Makes an empty model of the kind TALVIK (the search's status model, built
// in search/).
PenetranceModel* CreateGAModel();

} // namespace StatusModel
} // namespace Simulation

#endif
