# Built-in music: songc compiles the song score into the embedded module's
# stored form (a generated source in the build tree).
set(KLV_SONG_SCORE ${CMAKE_SOURCE_DIR}/src/content/song_score.txt)
set(KLV_MODULE_IMAGE_SOURCE ${CMAKE_BINARY_DIR}/generated/module_image_data.cpp)
add_custom_command(
  OUTPUT ${KLV_MODULE_IMAGE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND songc ${KLV_SONG_SCORE} ${KLV_MODULE_IMAGE_SOURCE} ${CMAKE_BINARY_DIR}/generated/song_silent.xm
  DEPENDS songc ${KLV_SONG_SCORE}
  COMMENT "songc: compiling the song score"
  VERBATIM)
target_sources(kelvarin_show PRIVATE ${KLV_MODULE_IMAGE_SOURCE})

# The recorded instruments: samplegen renders them from their recipes; the
# size build keeps the recipes and renders them at start-up (--recipes).
set(KLV_SAMPLE_RECIPES ${CMAKE_SOURCE_DIR}/src/content/recorded_samples.txt)
set(KLV_RECORDED_SAMPLES_SOURCE ${CMAKE_BINARY_DIR}/generated/recorded_samples.cpp)
set(KLV_SAMPLEGEN_FORM)
if(KELVARIN_SIZE)
  set(KLV_SAMPLEGEN_FORM --recipes)
endif()
add_custom_command(
  OUTPUT ${KLV_RECORDED_SAMPLES_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND samplegen ${KLV_SAMPLEGEN_FORM} ${KLV_SAMPLE_RECIPES} ${KLV_RECORDED_SAMPLES_SOURCE}
  DEPENDS samplegen ${KLV_SAMPLE_RECIPES}
  COMMENT "samplegen: making the recorded instruments"
  VERBATIM)
target_sources(kelvarin_show PRIVATE ${KLV_RECORDED_SAMPLES_SOURCE})
